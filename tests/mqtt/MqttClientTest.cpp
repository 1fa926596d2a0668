#include "mqtt/BrokerAddress.h"
#include "mqtt/Client.h"
#include "mqtt/MqttException.h"

#include "MosquittoBroker.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace VPanel::Mqtt;
using KelTestSupport::MosquittoBroker;

constexpr int eventBound_ms = 20000;
const char* const writerPassword = "w-secret-1";
const char* const readerPassword = "r-secret-2";

TEST(BrokerAddressTest, AcceptsTheTwoSchemesAndRefusesTheRestPlainly)
{
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused
        int port;
        bool tls;
        const char* named;  // what a refusal names
    };
    const Case cases[] = {
        {"mqtt://broker.example", "broker.example", 1883, false, ""},
        {"mqtts://broker.example", "broker.example", 8883, true, ""},
        {"MQTT://10.0.0.5:2883", "10.0.0.5", 2883, false, ""},
        {"mqtts://[::1]:9883", "::1", 9883, true, ""},
        {"http://broker.example", nullptr, 0, false, "http"},
        {"broker.example:1883", nullptr, 0, false, "mqtt://"},
        {"mqtt://", nullptr, 0, false, "no host"},
        {"mqtt://user:s3cret@broker.example", nullptr, 0, false, "credentials"},
        {"mqtt://user:s3/cr@et@broker.example:99999", nullptr, 0, false, "mqtt://"},
        {"mqtt://broker.example:0", nullptr, 0, false, "port"},
        {"mqtt://broker.example/site/device", nullptr, 0, false, "path"},
        {"mqtt://broker.example:99999", nullptr, 0, false, "mqtt://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        if (!c.host) {
            try {
                BrokerAddress::parse(QString::fromLatin1(c.url));
                ADD_FAILURE() << "accepted";
            } catch (const MqttException& error) {
                const QString message = QString::fromWCharArray(error.message());
                EXPECT_TRUE(message.contains(QLatin1String(c.named))) << message.toStdString();
                // The refusal goes to logs and journals: a password in the address stays out.
                EXPECT_FALSE(message.contains(QLatin1String("s3"))) << message.toStdString();
            }
            continue;
        }
        const BrokerAddress address = BrokerAddress::parse(QString::fromLatin1(c.url));
        EXPECT_EQ(address.host.toStdString(), c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.tls, c.tls);
    }
    QString path;
    EXPECT_EQ(BrokerAddress::parse(QStringLiteral("mqtt://h/site/dev"), &path).host, QStringLiteral("h"));
    EXPECT_EQ(path, QStringLiteral("/site/dev"));
}

// Collects what a client receives, by topic.
struct Inbox {
    void listen(Client& client)
    {
        QObject::connect(&client, &Client::message, &client,
                         [this](const QString& topic, const QByteArray& payload) { received.emplace_back(topic, payload); });
    }
    bool has(const QString& topic, const QByteArray& payload) const
    {
        return std::find(received.begin(), received.end(), std::make_pair(topic, payload)) != received.end();
    }
    std::vector<std::pair<QString, QByteArray>> received;
};

class MqttClientTest : public ::testing::Test {
protected:
    MqttClientTest()
        : broker({{"writer", writerPassword}, {"reader", readerPassword}},
                 "user writer\ntopic readwrite t/#\nuser reader\ntopic read t/#\n")
    {
    }

    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE(broker.start(failure)) << failure;
    }

    std::unique_ptr<Client> makeClient(const char* user, const char* password, std::optional<Will> will = {},
                                       const QString& clientId = QString())
    {
        ClientOptions options;
        options.clientId = clientId;
        options.broker = BrokerAddress::parse(QString::fromStdString(broker.url()));
        options.username = QString::fromLatin1(user);
        options.password = QString::fromLatin1(password);
        options.will = std::move(will);
        return std::make_unique<Client>(options);
    }

    // A started client, connected; with an inbox, subscribed to t/# and giving it what it receives.
    std::unique_ptr<Client> connected(const char* user, const char* password, Inbox* inbox = nullptr,
                                      std::optional<Will> will = {})
    {
        auto client = makeClient(user, password, std::move(will));
        if (inbox) {
            inbox->listen(*client);
            client->subscribe(QStringLiteral("t/#"), 1);
        }
        client->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->isConnected(); }, eventBound_ms));
        return client;
    }
    std::unique_ptr<Client> reader(Inbox& inbox) { return connected("reader", readerPassword, &inbox); }

    MosquittoBroker broker;
};

TEST_F(MqttClientTest, DeliversLiveAndRetainedMessagesAndDropsOversizedOnes)
{
    auto writer = makeClient("writer", writerPassword);
    EXPECT_FALSE(writer->publish(QStringLiteral("t/early"), "x", 1, false)) << "published before connecting";
    writer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer->isConnected(); }, eventBound_ms));
    ASSERT_TRUE(writer->publish(QStringLiteral("t/kept"), "retained", 1, true));

    Inbox inbox;
    auto subscriber = reader(inbox);
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox.has(QStringLiteral("t/kept"), "retained"); }, eventBound_ms));
    ASSERT_TRUE(writer->publish(QStringLiteral("t/big"), QByteArray(64 * 1024 + 1, 'x'), 1, false));
    ASSERT_TRUE(writer->publish(QStringLiteral("t/live"), "after the big one", 0, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox.has(QStringLiteral("t/live"), "after the big one"); }, eventBound_ms));
    EXPECT_EQ(subscriber->droppedMessages(), 1u);
    for (const auto& [topic, payload] : inbox.received)
        EXPECT_NE(topic, QStringLiteral("t/big"));
}

// A broker that refuses the client, or drops it for a second client with the same id, is not
// hammered: 1 s, then 2 s, 4 s... Only the lower bounds hold on a busy machine.
TEST_F(MqttClientTest, RefusedOrTakenOverConnectionsAreRetriedWithBackOffAndSaidPlainly)
{
    struct Case {
        const char* name;
        const char* password;
        bool twin;            // a second client with the same id
        const char* reason;   // what the first client's disconnection says
        qint64 secondGap_ms;  // between its second and third disconnection at least
    };
    const Case cases[] = {
        {"wrong password", "not-the-password", false, "user name or password", 1900},
        // Each takes the id back from the other: the first's turns come after 1 + 1 s, then 2 + 2 s.
        {"id taken over", writerPassword, true, "another client may use the id twin", 3500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = makeClient("writer", c.password, {}, QStringLiteral("twin"));
        std::vector<std::pair<QString, QElapsedTimer>> refusals;
        QObject::connect(client.get(), &Client::disconnected, client.get(), [&](const QString& reason) {
            refusals.emplace_back(reason, QElapsedTimer());
            refusals.back().second.start();
        });
        client->start();
        std::unique_ptr<Client> twin;
        if (c.twin) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return client->isConnected(); }, eventBound_ms));
            twin = makeClient("writer", writerPassword, {}, QStringLiteral("twin"));
            twin->start();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return refusals.size() == 3; }, eventBound_ms));
        const QString reason = refusals.front().first;
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QLatin1String("not-the-password")));
        EXPECT_GE(refusals[0].second.msecsTo(refusals[1].second), 900);
        EXPECT_GE(refusals[1].second.msecsTo(refusals[2].second), c.secondGap_ms);
    }
}

TEST_F(MqttClientTest, AKilledClientsWillIsPublished)
{
    Inbox inbox;
    auto subscriber = reader(inbox);
    const QByteArray will = R"({"link":"gateway offline"})";
    QProcess willClient;
    willClient.start(QStringLiteral(MQTT_WILL_CLIENT), {QString::fromStdString(broker.url()), QStringLiteral("writer"),
                                                        QString::fromLatin1(writerPassword), QStringLiteral("t/gw/state"),
                                                        QString::fromLatin1(will)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return willClient.readAllStandardOutput().contains("connected"); }, eventBound_ms))
        << willClient.readAllStandardError().toStdString();
    EXPECT_FALSE(inbox.has(QStringLiteral("t/gw/state"), will));
    willClient.kill();
    willClient.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox.has(QStringLiteral("t/gw/state"), will); }, eventBound_ms));
}

TEST_F(MqttClientTest, AStoppedClientLeavesNoWillAndSendsWhatItPublishedFirst)
{
    Inbox inbox;
    auto subscriber = reader(inbox);
    auto writer = connected("writer", writerPassword, nullptr, Will{QStringLiteral("t/will"), "dead", 1, false});
    ASSERT_TRUE(writer->publish(QStringLiteral("t/last"), "goodbye", 1, true));
    writer->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox.has(QStringLiteral("t/last"), "goodbye"); }, eventBound_ms));
    // The reader's own round trip orders after the writer's goodbye at the broker.
    auto marker = connected("writer", writerPassword);
    ASSERT_TRUE(marker->publish(QStringLiteral("t/marker"), "m", 1, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox.has(QStringLiteral("t/marker"), "m"); }, eventBound_ms));
    EXPECT_FALSE(inbox.has(QStringLiteral("t/will"), "dead"));
}

TEST_F(MqttClientTest, ReconnectsAndRenewsItsSubscriptionsAfterTheBrokerRestarts)
{
    Inbox inbox;
    auto subscriber = reader(inbox);
    auto writer = connected("writer", writerPassword);
    QSignalSpy writerUp(writer.get(), &Client::connected);

    broker.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !writer->isConnected() && !subscriber->isConnected(); }, eventBound_ms));
    EXPECT_FALSE(writer->publish(QStringLiteral("t/away"), "x", 1, false));
    std::string failure;
    ASSERT_TRUE(broker.start(failure)) << failure;
    ASSERT_TRUE(QTest::qWaitFor([&] { return writerUp.size() == 1 && subscriber->isConnected(); }, eventBound_ms));
    // The subscription is renewed with the connection; a publish may race it, so repeat.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            writer->publish(QStringLiteral("t/back"), "again", 1, false);
            return inbox.has(QStringLiteral("t/back"), "again");
        },
        eventBound_ms));
}

} // namespace
