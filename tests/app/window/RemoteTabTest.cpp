// A device kept by a gateway, in a tab fed through a real broker; the test publishes the
// gateway's topics itself.

#include "tests/app/window/WindowFixture.h"

#include "MosquittoBroker.h"
#include "app/display/QOIndicator.h"
#include "app/keypad/QOInputButton.h"
#include "app/keypad/QOInputDevice.h"
#include "app/remote/RemoteChoice.h"
#include "app/window/RemoteDialog.h"
#include "app/window/PanelScreens.h"
#include "link/Keys.h"
#include "mqtt/Client.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

namespace WindowTest {
namespace {

using KelTestSupport::MosquittoBroker;

constexpr auto brokerWait = 20s;
const char* const user = "operator";
const char* const password = "op-secret-7";
const QString site = QStringLiteral("plant");
const QString device = QStringLiteral("line1");

QString topic(const char* leaf)
{
    return QStringLiteral("vpanel/%1/%2/%3").arg(site, device, QLatin1String(leaf));
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray screenMessage(const QList<QByteArray>& rows, bool consoleOn, bool alarm)
{
    QJsonArray cells;
    QJsonArray texts;
    for (const QByteArray& row : rows) {
        QJsonArray codes;
        for (char code : row)
            codes.append(static_cast<quint8>(code));
        cells.append(codes);
        texts.append(fromDevice(row));
    }
    return json({{"seq", 1}, {"rows", texts}, {"cells", cells}, {"places", 20}, {"consoleOn", consoleOn}, {"alarm", alarm}});
}

QByteArray liveState()
{
    return json({{"link", "live"}, {"deviceName", "ПИ-7"}, {"identifier", 7}, {"identity", "Пульт испытательный ПИ-7, 1.0"},
                 {"rows", 4}, {"places", 20}, {"consoleOn", true}, {"alarm", false}, {"retryInSeconds", QJsonValue()}});
}

// A glyph table whose code 1 is a lone dot at the top left and every other code blank. (The
// display draws the device's signs, 128..191, from its own file whatever the device sends.)
QByteArray glyphsMessage()
{
    QJsonArray glyphs;
    for (int code = 0; code < 256; ++code)
        glyphs.append(QJsonArray{code == 1 ? 0x10 : 0, 0, 0, 0, 0, 0, 0, 0});
    return json({{"seq", 1}, {"glyphs", glyphs}});
}

class RemoteTabTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        broker = std::make_unique<MosquittoBroker>(std::vector<MosquittoBroker::Account>{{user, password}},
                                                   "user operator\ntopic readwrite vpanel/#\n");
        std::string failure;
        ASSERT_TRUE(broker->start(failure)) << failure;
    }

    void TearDown() override
    {
        gatewayProgram.kill();
        gatewayProgram.waitForFinished();
        gateway.reset();
        WindowFixture::TearDown();
        broker.reset();
    }

    RemoteChoice choice(const QString& secret = QString::fromLatin1(password)) const
    {
        RemoteChoice choice;
        choice.address.broker = QString::fromStdString(broker->url());
        choice.address.site = site;
        choice.address.device = device;
        choice.credentials.user = QString::fromLatin1(user);
        choice.credentials.password = secret;
        return choice;
    }

    // The test's stand-in for the gateway: publishes the device's topics and hears its keys.
    void startGateway()
    {
        VPanel::Mqtt::ClientOptions options;
        options.broker = VPanel::Mqtt::BrokerAddress::parse(QString::fromStdString(broker->url()));
        options.username = QString::fromLatin1(user);
        options.password = QString::fromLatin1(password);
        gateway = std::make_unique<VPanel::Mqtt::Client>(options);
        QObject::connect(gateway.get(), &VPanel::Mqtt::Client::message, gateway.get(),
                         [this](const QString& topic, const QByteArray& payload) { heard << qMakePair(topic, payload); });
        gateway->subscribe(topic("keys"), 1);
        gateway->subscribe(topic("state"), 1);
        gateway->start();
        ASSERT_TRUE(waitFor([&] { return gateway->isConnected(); }, brokerWait));
    }

    void publish(const char* leaf, const QByteArray& payload, bool retain = true)
    {
        ASSERT_TRUE(gateway->publish(topic(leaf), payload, 1, retain));
    }

    QStringList keysHeard() const
    {
        QStringList keys;
        for (const auto& [topic, payload] : heard)
            if (topic.endsWith(QLatin1String("/keys")))
                keys << QString::fromUtf8(payload);
        return keys;
    }

    // The real gateway keeps the simulated device as line1 of the site.
    void startGatewayProgram()
    {
        simulate();
        gatewayProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        gatewayProgram.start(QStringLiteral(VPANEL_GATEWAY),
                             {"--broker", QString::fromStdString(broker->url()), "--site", site, "--device",
                              QStringLiteral("%1=%2,1,%3").arg(device, portName()).arg(baudRate), "--username",
                              QString::fromLatin1(user), "--password-file", QString::fromStdString(broker->secretFile(password))});
        ASSERT_TRUE(gatewayProgram.waitForStarted());
    }

    QString remoteLabel() const { return controller->currentPanel().ui().remoteLabel->text(); }
    // Whether the tab's line on the remote link comes to say `text`.
    bool labelSays(const QString& text) const
    {
        return waitFor([&] { return remoteLabel().contains(text); }, brokerWait);
    }

    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<VPanel::Mqtt::Client> gateway;
    QList<QPair<QString, QByteArray>> heard;
    QProcess gatewayProgram;
};

TEST_F(RemoteTabTest, FollowsTheDevicesTopicsAndPublishesItsKeys)
{
    startGateway();
    publish("glyphs", glyphsMessage());
    publish("state", liveState());
    const QList<QByteArray> rows{deviceRow(QStringLiteral("Меню")), deviceRow(QStringLiteral("1 Уставки")),
                                 QByteArray(1, '\x01') + deviceRow(QString()).left(19), deviceRow(QStringLiteral("F1 Выход"))};
    publish("screen", screenMessage(rows, true, false));
    // Its own retained state coming back says the stand-in hears the keys topic too.
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, brokerWait));

    ASSERT_TRUE(window().openRemote(choice()));
    DevicePanel& panel = window().currentPanel();
    ASSERT_TRUE(waitFor([&] { return displayRow(0) == rows[0] && displayRow(3) == rows[3]; }, brokerWait))
        << fromDevice(displayRow(0)).toStdString();
    EXPECT_EQ(displayRow(2), rows[2]);
    const SymbolMatrix* glyph = panel.ui().indicator->model().glyphs().matrix('\x01');
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->isLit(0, 0));
    EXPECT_FALSE(glyph->isLit(1, 0));
    EXPECT_FALSE(glyph->isLit(0, 1));
    EXPECT_EQ(window().ui().tabs->tabText(window().ui().tabs->currentIndex()), QStringLiteral("plant/line1 (удалённое)"));
    EXPECT_TRUE(waitFor([&] { return panel.deviceName() == QStringLiteral("Пульт испытательный ПИ-7, 1.0"); }));
    EXPECT_TRUE(remoteLabel().contains(QStringLiteral("соединение установлено"))) << remoteLabel().toStdString();
    EXPECT_TRUE(remoteLabel().contains(QStringLiteral("устройство на связи"))) << remoteLabel().toStdString();

    // A keypad button held and let go: the gateway hears both, in order, and the press again
    // while it is held, lest the gateway take the release for lost.
    QOInputButton* f1 = panel.ui().keypad->button(Button::F1);
    QTest::mousePress(f1, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return keysHeard().size() == 2; }, brokerWait)) << keysHeard().join(' ').toStdString();
    QTest::mouseRelease(f1, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return keysHeard().size() == 3; }, brokerWait)) << keysHeard().join(' ').toStdString();
    EXPECT_EQ(keysHeard(), (QStringList{R"({"press":"F1"})", R"({"press":"F1"})", R"({"release":"F1"})"}));

    // The alarm and the console follow the screen.
    publish("screen", screenMessage(rows, true, true));
    EXPECT_TRUE(waitFor([&] { return panel.sounding(); }, brokerWait));
    publish("screen", screenMessage(rows, false, false));
    const QByteArray off = PanelScreens::fitted(PanelScreens::panelOff(false), 4, 20).value(1);
    EXPECT_TRUE(waitFor([&] { return !panel.sounding() && displayRow(1) == off; }, brokerWait))
        << fromDevice(displayRow(1)).toStdString();

    // The gateway's will.
    publish("state", R"({"link":"gateway offline"})");
    EXPECT_TRUE(labelSays(QStringLiteral("Шлюз не в сети"))) << remoteLabel().toStdString();

    // Closing the tab leaves the broker and sends the device nothing.
    heard.clear();
    window().closeTab(window().ui().tabs->currentIndex());
    QTest::qWait(200);
    EXPECT_TRUE(keysHeard().isEmpty());
}

TEST_F(RemoteTabTest, TheGatewaysDeviceAnswersTheTabsKeys)
{
    startGatewayProgram();
    ASSERT_TRUE(window().openRemote(choice()));
    ASSERT_TRUE(labelSays(QStringLiteral("устройство на связи"))) << remoteLabel().toStdString();
    ASSERT_TRUE(waitFor([&] { return displayRow(3).startsWith("F1"); }, brokerWait))
        << fromDevice(displayRow(3)).toStdString();
    click(Button::F1, VPanel::Link::Key::F1);
    EXPECT_TRUE(waitFor([&] { return displayShows(expectedScreen({VPanel::Link::Key::F1})); }, brokerWait))
        << fromDevice(displayRow(0)).toStdString();
}

TEST_F(RemoteTabTest, AWrongPasswordIsSaidPlainly)
{
    ASSERT_TRUE(window().openRemote(choice(QStringLiteral("wrong"))));
    EXPECT_TRUE(labelSays(QStringLiteral("неверное имя пользователя или пароль"))) << remoteLabel().toStdString();
    EXPECT_TRUE(warnings.isEmpty());
}

// Credentials remembered for one broker open its devices at once and are never handed to
// another broker: for that one the dialog asks.
TEST_F(RemoteTabTest, TheCommandLinesDeviceUsesCredentialsRememberedForItsBrokerOnly)
{
    RemoteChoice remembered = choice();
    // As a user may type it: the port the address gives anyway.
    remembered.address.broker = QStringLiteral("mqtt://127.0.0.1:%1/").arg(broker->port());
    remembered.remember = true;
    remembered.rememberPassword = true;
    remembered.store();
    const QString url = QString::fromStdString(broker->url()) + QStringLiteral("/plant/line2");
    ASSERT_TRUE(window().openRemoteUrl(url));
    EXPECT_TRUE(window().findChildren<RemoteDialog*>().isEmpty());
    EXPECT_TRUE(labelSays(QStringLiteral("соединение установлено"))) << remoteLabel().toStdString();
    EXPECT_EQ(window().currentPanel().remote()->address().name(), QStringLiteral("plant/line2"));

    ASSERT_TRUE(window().openRemoteUrl(QStringLiteral("mqtt://127.0.0.1:1/plant/line3")));
    const QList<RemoteDialog*> dialogs = window().findChildren<RemoteDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->choice().address.device, QStringLiteral("line3"));
    EXPECT_TRUE(dialogs[0]->passwordEdit()->text().isEmpty());
    EXPECT_FALSE(window().openRemoteUrl(QStringLiteral("mqtt://127.0.0.1/plant/+")));
    EXPECT_EQ(warnings.size(), 1);
}

// Only what the user ticked is kept, and a kept password only for the user's eyes.
TEST_F(RemoteTabTest, RemembersOnlyWhatTheUserTicked)
{
    struct Case {
        bool remember;
        bool rememberPassword;
        bool addressKept;
        bool passwordKept;
    };
    const Case cases[] = {
        {false, false, false, false},
        {true, false, true, false},
        {true, true, true, true},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remember << c.rememberPassword);
        RemoteChoice chosen = choice();
        chosen.remember = c.remember;
        chosen.rememberPassword = c.rememberPassword;
        chosen.store();
        const RemoteChoice kept = RemoteChoice::remembered();
        EXPECT_EQ(kept.address.device == device, c.addressKept);
        EXPECT_EQ(kept.credentials.password == QString::fromLatin1(password), c.passwordKept);
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ТЕВОЛАН"),
                                       QStringLiteral("ВЛД")).fileName();
        QFile settings(file);
        const QByteArray text = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
        EXPECT_EQ(text.contains(password), c.passwordKept);
        if (c.passwordKept) {
            EXPECT_EQ(settings.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        }
    }
}

// A name becomes a level of the topics the tab subscribes to: a wildcard or a slash in it would
// reach other devices'.
TEST(RemoteAddressTest, TakesOnlyABrokerAndTwoPlainNames)
{
    struct Case {
        const char* url;
        const char* broker; // nullptr: refused
        const char* name;
    };
    const Case cases[] = {
        {"mqtt://broker.example/plant/line-1", "mqtt://broker.example:1883", "plant/line-1"},
        {"mqtts://10.0.0.5:9883/Site_2/dev.7", "mqtts://10.0.0.5:9883", "Site_2/dev.7"},
        {"mqtt://broker.example/plant/+", nullptr, ""},
        {"mqtt://broker.example/#/line1", nullptr, ""},
        {"mqtt://broker.example/plant/line1/keys", nullptr, ""},
        {"mqtt://broker.example/plant", nullptr, ""},
        {"mqtt://broker.example/plant/", nullptr, ""},
        {"mqtt://broker.example/plant/линия", nullptr, ""},
        {"mqtt://broker.example/plant/abcdefghijklmnopqrstuvwxyz0123456", nullptr, ""},
        {"http://broker.example/plant/line1", nullptr, ""},
        {"mqtt://user:s3cret@broker.example/plant/line1", nullptr, ""},
        {"mqtt://user:s3cret@broker.example:0/plant/line1", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        QString error;
        const RemoteAddress address = RemoteAddress::parse(QString::fromUtf8(c.url), error);
        EXPECT_EQ(error.isEmpty(), c.broker != nullptr) << error.toStdString();
        // The refusal goes to the journal.
        EXPECT_FALSE(error.contains(QLatin1String("s3cret"))) << error.toStdString();
        if (!c.broker)
            continue;
        EXPECT_EQ(address.broker, QString::fromLatin1(c.broker));
        EXPECT_EQ(address.name(), QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace WindowTest
