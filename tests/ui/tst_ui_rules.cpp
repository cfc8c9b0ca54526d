// The update card's and activity footer's choices, the page view's navigation policy, and the
// menu trimmer.
#include "Fetched.h"
#include "MenuTrimmer.h"
#include "NavigationPolicy.h"
#include "Presentation.h"

#include <QGuiApplication>
#include <QTest>

Q_DECLARE_METATYPE(NavigationDecision)

namespace {

const QVariant none = QVariant::fromValue(nullptr);

class FakeMenuBar : public MenuBarAccess
{
public:
    QList<MenuBarEntry> items;
    mutable int reads = 0;

    QList<MenuBarEntry> entries() const override { return ++reads, items; }
    void removeEntry(int index) override { items.removeAt(index); }
    void add(const QString &title)
    {
        items.append({title, {}});
        emit entryAddedOrChanged();
    }
    QStringList titles() const
    {
        QStringList result;
        for (const auto &item : items)
            result.append(item.title);
        return result;
    }
};

} // namespace

class UiRulesTest : public QObject
{
    Q_OBJECT

private:
    Presentation present_;

private slots:
    // The update card's status line and the activity footer: an update message comes first.
    void updateAndActivityTexts_data()
    {
        QTest::addColumn<bool>("checking");
        QTest::addColumn<bool>("installingManager");
        QTest::addColumn<QVariant>("updateMessage");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("activity");
        const QString command = QStringLiteral("正在启动打印服务…");
        QTest::newRow("never checked") << false << false << none << "尚未检查更新" << command;
        QTest::newRow("checking") << true << false << none << "正在检查更新…" << command;
        QTest::newRow("message wins") << true << false << QVariant(QStringLiteral("已是最新")) << "已是最新" << command;
        QTest::newRow("manager update") << false << true << none << "尚未检查更新" << "正在更新 Quillo Edge…";
        QTest::newRow("manager update message") << false << true << QVariant(QStringLiteral("正在下载…"))
                                                << "正在下载…" << "正在下载…";
    }
    void updateAndActivityTexts()
    {
        QFETCH(bool, installingManager);
        QFETCH(QVariant, updateMessage);
        QCOMPARE(present_.updateStatusText(updateMessage, FETCHED(bool, checking)), FETCHED(QString, status));
        QCOMPARE(present_.activityText(installingManager, updateMessage, QStringLiteral("正在启动打印服务…")),
                 FETCHED(QString, activity));
    }

    // The page at home stays in the view; the desktop gets a few addresses the user clicked.
    void navigationPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("userStarted");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<QList<int>>("earlier"); // seconds since each earlier hand-over
        QTest::addColumn<NavigationDecision>("decision");
        using D = NavigationDecision;
        const QString web = QStringLiteral("https://quillo.dev/help");
        QTest::newRow("no URL") << "" << true << true << QList<int>() << D::cancel;
        QTest::newRow("same origin, script, frame") << "http://localhost:6176/jobs" << false << false
                                                     << QList<int>() << D::allow;
        QTest::newRow("capitals") << "HTTP://LOCALHOST:6176/" << false << true << QList<int>() << D::allow;
        QTest::newRow("other port") << "http://localhost:9999/" << false << true << QList<int>() << D::cancel;
        QTest::newRow("other port, clicked") << "http://localhost:9999/" << true << true << QList<int>()
                                             << D::openInDesktop;
        QTest::newRow("other scheme") << "https://localhost:6176/" << false << true << QList<int>() << D::cancel;
        QTest::newRow("::1") << "http://[::1]:6176/" << false << true << QList<int>() << D::cancel;
        QTest::newRow("lookalike") << "http://localhost.quillo.dev:6176/" << false << true << QList<int>()
                                   << D::cancel;
        QTest::newRow("user info") << "http://localhost:6176@quillo.dev/" << false << true << QList<int>()
                                   << D::cancel;
        QTest::newRow("clicked") << web << true << true << QList<int>() << D::openInDesktop;
        QTest::newRow("script") << web << false << true << QList<int>() << D::cancel;
        QTest::newRow("clicked in a frame") << web << true << false << QList<int>() << D::cancel;
        QTest::newRow("mailto") << "mailto:help@quillo.dev" << true << true << QList<int>() << D::openInDesktop;
        QTest::newRow("file") << "file:///etc/passwd" << true << true << QList<int>() << D::cancel;
        QTest::newRow("custom scheme") << "quillo-helper://run" << true << true << QList<int>() << D::cancel;
        QTest::newRow("fourth in a minute") << web << true << true << QList<int>{59, 30, 1} << D::cancel;
        QTest::newRow("fourth after a minute") << web << true << true << QList<int>{60, 30, 1} << D::openInDesktop;
    }
    void navigationPolicy()
    {
        NavigationPolicy policy;
        const QUrl home(QStringLiteral("http://localhost:6176/?port=6176"));
        const auto now = NavigationPolicy::Clock::now();
        for (const int seconds : FETCHED(QList<int>, earlier))
            QCOMPARE(policy.decide(home, {QUrl(QStringLiteral("https://quillo.dev/")), true, true},
                                   now - std::chrono::seconds(seconds)),
                     NavigationDecision::openInDesktop);
        const NavigationRequest request{QUrl(FETCHED(QString, url)), FETCHED(bool, userStarted),
                                        FETCHED(bool, mainFrame)};
        QCOMPARE(policy.decide(home, request, now), FETCHED(NavigationDecision, decision));
    }

    void menuTrimmerRemovesExactlyTheStandardMenus()
    {
        MenuTrimmer trimmer;
        auto owned = std::make_unique<FakeMenuBar>();
        FakeMenuBar &bar = *owned;
        for (const char *title : {"Quillo Edge", "File", "Edit", "View", "文件", "编辑", "显示", "檔案", "編輯", "顯示",
                                  "Edit Tools", "edit", "Window"})
            bar.items.append({QString::fromUtf8(title), {}});
        bar.items.append({QStringLiteral("Untitled"), QStringLiteral("View")});
        trimmer.setAccess(std::move(owned));
        QCOMPARE(bar.reads, 0); // queued, not run at once
        QTRY_COMPARE(bar.reads, 1);
        QCOMPARE(bar.titles(), QStringList({"Quillo Edge", "Edit Tools", "edit", "Window"}));

        // A burst of additions before the trim runs leads to one trim, which removes them again;
        // its removals queue nothing further.
        bar.add(QStringLiteral("File"));
        bar.add(QStringLiteral("Help"));
        bar.add(QStringLiteral("编辑"));
        QTest::qWait(50);
        QCOMPARE(bar.reads, 2);
        QCOMPARE(bar.titles(), QStringList({"Quillo Edge", "Edit Tools", "edit", "Window", "Help"}));
    }
};

QTEST_MAIN(UiRulesTest)
#include "tst_ui_rules.moc"
