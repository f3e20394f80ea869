// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The web browser pane with the real engine on the offscreen platform: an
// item's web page chosen by the patterns, the album page, an HTML page with
// the attachments it references, offline, the browse files' lifetime, and a
// hostile page that must neither read local files nor reach the network.
#include "app_test_support.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QOpenGLContext>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QThread>
#include <QUdpSocket>
#include <QVariant>

#include "browser_controller.h"
#include "web_pane.h"

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context(); // Qt's own, not in its public headers
QT_END_NAMESPACE

using qmapptest::AppTest;

// Qt Gui's own way for a key press to reach the shortcuts (as QTest uses it).
bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                  const QString &text = QString(), bool autorep = false,
                                  ushort count = 1);

namespace {

const QString kItem = QStringLiteral("\\Organizer\\data\\0a3f\\");
const QString kOther = QStringLiteral("\\Organizer\\data\\0b00\\");

// Runs the event loop until done() or the time is up. A busy machine (tests
// run side by side) can hold the engine back for seconds, so a wait for what
// must happen is long; it ends as soon as it has happened.
bool WaitFor(const std::function<bool()> &done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Counts the connections a page makes to it: proof of what leaves the pane.
class TListener {
  public:
    TListener() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                ++connections_;
                // "/moved" sends the browser on to "/link".
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    const bool moved = s->readLine().contains(" /moved ");
                    s->write(moved ? "HTTP/1.0 302 Found\r\nLocation: /link\r\n\r\n"
                                   : "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                     "<title>reached</title>");
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString Url(const char *path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2")
            .arg(server_.serverPort())
            .arg(QString::fromLatin1(path));
    }
    int Connections() const { return connections_; }

  private:
    QTcpServer server_;
    int connections_ = 0;
};

// Counts the datagrams sent to it on loopback (STUN probes, relay requests).
class TUdpListener {
  public:
    TUdpListener() {
        EXPECT_TRUE(socket_.bind(QHostAddress::LocalHost));
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                socket_.receiveDatagram();
                ++datagrams_;
            }
        });
    }
    quint16 Port() const { return socket_.localPort(); }
    int Datagrams() const { return datagrams_; }

  private:
    QUdpSocket socket_;
    int datagrams_ = 0;
};

// Counts the multicast DNS packets this machine sends to 224.0.0.251:5353.
class TMdnsListener {
  public:
    TMdnsListener() {
        for (const QHostAddress &a : QNetworkInterface::allAddresses())
            own_.append(a);
        bound_ = socket_.bind(QHostAddress::AnyIPv4, 5353,
                              QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
            if (i.flags().testFlag(QNetworkInterface::IsUp) &&
                i.flags().testFlag(QNetworkInterface::CanMulticast))
                joined_ |=
                    socket_.joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.251")), i);
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket_.receiveDatagram();
                if (own_.contains(d.senderAddress())) ++packets_;
            }
        });
    }
    bool Listening() const { return bound_ && joined_; }
    int Packets() const { return packets_; }

  private:
    QUdpSocket socket_;
    QList<QHostAddress> own_;
    bool bound_ = false, joined_ = false;
    int packets_ = 0;
};

QByteArray Png(const char *format = "PNG") {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

} // namespace

class BrowserPaneTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        doc_ = Path(QStringLiteral("browse.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
    }

    // Adds attachments (name, bytes) to an item and gives it a title.
    void AddFiles(const QString &item, const QString &title,
                  const QList<std::pair<QString, QByteArray>> &files) {
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        QBX_ENTRY folder = dll_.qbx_get_folder(d, item.toUtf8().constData(), 0);
        ASSERT_NE(nullptr, folder);
        ASSERT_TRUE(dll_.qbx_entry_sethint(folder, title.toUtf8().constData()));
        for (const auto &[name, bytes] : files) {
            const QString outside = Path(QStringLiteral("import.tmp"));
            WriteFile(outside, bytes);
            ASSERT_GE(dll_.qbx_import_file(d, (item + name).toUtf8().constData(),
                                           outside.toUtf8().constData()),
                      0);
        }
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
    }

    void Start(const QStringList &patterns) {
        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
        form_->Options().BrowseInplace.DefWebFileMatches = patterns;
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
    }

    void Select(const QString &item) {
        form_->LocatePath(item);
        ASSERT_NE(nullptr, form_->Outline().CurrentItem());
    }

    TBrowserController &Browser() { return form_->Browser(); }
    // A place outside the program's folder (which is the test's folder).
    QString Outside(const QString &name) const { return outside_.filePath(name); }
    TWebPane *View() { return Browser().WebBrowser(); }

    // Waits until the page at url finished loading.
    bool Loaded(const std::function<bool(const QUrl &)> &isPage) {
        bool finished = false;
        if (!View()) return false;
        View()->OnLoadFinished = [&finished](bool) { finished = true; };
        const bool ok = WaitFor([&] { return isPage(View()->Url()) && finished; }) ||
                        (isPage(View()->Url()) && WaitFor([&] { return finished; }, 2000));
        View()->OnLoadFinished = nullptr;
        return ok;
    }

    // Evaluates script in the page (it may return a promise's result later
    // through document.title).
    QVariant Eval(const QString &script) {
        QVariant result;
        bool done = false;
        View()->RunJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return result;
    }

    bool ImageShown(const QString &selector) {
        return WaitFor(
            [&] {
                return Eval(QStringLiteral("(function(){var i=document.querySelector('%1');"
                                           "return !!i && i.complete && i.naturalWidth > 0;})()")
                                .arg(selector))
                    .toBool();
            },
            20000);
    }

    bool PaneShown() { return Browser().Pane() && Browser().Pane()->isVisibleTo(form_.get()); }

    // A real left click of the mouse on the middle of the element, sent to
    // the engine's input widget.
    void Click(const QString &selector) {
        const QVariantList at =
            Eval(QStringLiteral("(function(){var r=document.querySelector('%1')"
                                ".getBoundingClientRect();return [r.left+r.width/2,"
                                "r.top+r.height/2];})()")
                     .arg(selector))
                .toList();
        ASSERT_EQ(2, at.size()) << selector.toStdString();
        QWidget *input = View()->Widget()->focusProxy();
        ASSERT_NE(nullptr, input);
        const QPointF p(at[0].toDouble(), at[1].toDouble());
        const QPointF global = input->mapToGlobal(p);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, p, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(input, &e);
            WaitFor([] { return false; }, 50);
        }
    }

    // Reselects the item, so that its page loads again with the options now set.
    void ShowItemAgain(const QString &fileName) {
        ASSERT_NO_FATAL_FAILURE(Select(kOther));
        ASSERT_NO_FATAL_FAILURE(Select(kItem));
        ASSERT_TRUE(Loaded([&](const QUrl &u) { return u.fileName() == fileName; }));
    }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    QString doc_;
    std::unique_ptr<TMainForm> form_;
    QTemporaryDir outside_;
};

// A picture named in capitals still takes the album page, filled from the
// item, and the picture beside it shows.
TEST_F(BrowserPaneTest, CapitalPictureExtensionShowsTheAlbumPage) {
    WriteFile(Path(QStringLiteral("albumframe.html")),
              "<html><head><title>%PICTURETITLE%</title></head><body>"
              "<img id=pic src=\"%PICTUREFILEPATH%\"><p id=hint>%PICTUREHINT%</p>"
              "<p id=name>%PICTUREFILENAME%</p></body></html>");
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kItem, QStringLiteral("Holiday <b>"), {{QStringLiteral("A.JPG"), Png("JPG")}}));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("*.jpg")}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));

    ASSERT_NE(nullptr, View());
    EXPECT_TRUE(PaneShown());
    EXPECT_FALSE(W<QWidget>(*form_, "Panel_EditorArea")->isVisibleTo(form_.get()));
    EXPECT_TRUE(form_->Command("Menu_ShowWebBrowser")->isChecked());
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "albumpage.html"; }));
    EXPECT_EQ(QStringLiteral("Holiday <b>"), View()->Title());
    EXPECT_EQ(QStringLiteral("A.JPG"), Eval("document.getElementById('name').textContent"));
    EXPECT_TRUE(Eval("document.getElementById('hint').textContent").toString().startsWith(u'['));
    EXPECT_TRUE(ImageShown(QStringLiteral("#pic")));

    // Without the album template the picture itself is shown.
    QFile::remove(Path(QStringLiteral("albumframe.html")));
    ASSERT_NO_FATAL_FAILURE(Select(kOther));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    EXPECT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "A.JPG"; }));
}

// With no patterns no page is ever shown by itself, and the engine is not
// even loaded; Browse then shows the start page.
TEST_F(BrowserPaneTest, NoPatternsNeverShowAPageAutomatically) {
    WriteFile(Path(QStringLiteral("defpage.html")), "<title>start</title>");
    ASSERT_NO_FATAL_FAILURE(AddFiles(
        kItem, QStringLiteral("page"),
        {{QStringLiteral("index.html"), "<title>item</title>"}, {QStringLiteral("a.png"), Png()}}));
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    ASSERT_NO_FATAL_FAILURE(Select(kOther));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    EXPECT_EQ(nullptr, View());
    EXPECT_FALSE(PaneShown());
    EXPECT_TRUE(W<QWidget>(*form_, "Panel_EditorArea")->isVisibleTo(form_.get()));

    form_->Command("Menu_ShowWebBrowser")->trigger();
    ASSERT_NE(nullptr, View());
    EXPECT_TRUE(PaneShown());
    EXPECT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "defpage.html"; }));
    EXPECT_EQ(QStringLiteral("start"), View()->Title());

    // Edit: the editor comes back and the browser lets its page go.
    form_->Command("Menu_ShowRTFEditor")->trigger();
    EXPECT_FALSE(PaneShown());
    EXPECT_TRUE(W<QWidget>(*form_, "Panel_EditorArea")->isVisibleTo(form_.get()));
    EXPECT_TRUE(form_->Command("Menu_ShowRTFEditor")->isChecked());
    EXPECT_TRUE(WaitFor([&] { return View()->Url().toString() == "about:blank"; }));
}

// The page is the first file of the first matching pattern; the pictures and
// style sheet it references are exported beside it and load.
TEST_F(BrowserPaneTest, HtmlPageShowsThePictureAttachmentItReferences) {
    ASSERT_NO_FATAL_FAILURE(AddFiles(
        kItem, QStringLiteral("page"),
        {{QStringLiteral("notes.txt"), "text"},
         {QStringLiteral("other.html"), "<title>wrong page</title>"},
         {QStringLiteral("Index.HTM"),
          "<html><head><title>item page</title><link rel=stylesheet href=\"./s.css\"></head>"
          "<body><img id=pic src=\"pic%20one.png\"><p id=p>styled</p></body></html>"},
         {QStringLiteral("pic one.png"), Png()},
         {QStringLiteral("s.css"), "#p { color: rgb(1, 2, 3); }"},
         {QStringLiteral("unused.png"), Png()}}));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("index.*"), QStringLiteral("*.html")}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "Index.HTM"; }));
    EXPECT_EQ(QStringLiteral("item page"), View()->Title());
    EXPECT_TRUE(ImageShown(QStringLiteral("#pic")));
    EXPECT_EQ(QStringLiteral("rgb(1, 2, 3)"),
              Eval("getComputedStyle(document.getElementById('p')).color").toString());

    QStringList names;
    for (const QString &f : Browser().TempFileList())
        names.append(QFileInfo(f).fileName());
    names.sort();
    EXPECT_EQ((QStringList{"Index.HTM", "pic one.png", "s.css"}), names);
}

// Offline lets no request out and shows a page of ours that says why; online
// the same address is reached (so the listener would have seen a leak).
TEST_F(BrowserPaneTest, OfflineBlocksAnHttpRequest) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    TListener listener;
    for (bool offline : {true, false}) {
        form_->Options().BrowseInplace.offline = offline;
        ASSERT_TRUE(Browser().Navigate(listener.Url(offline ? "offline" : "online")));
        if (offline) {
            const int blocked = View()->BlockedRequests();
            EXPECT_TRUE(Loaded([](const QUrl &u) { return u.scheme() == "data"; }));
            EXPECT_EQ(QStringLiteral("Not opened: Browse offline"), View()->Title());
            EXPECT_TRUE(
                Eval("document.body.innerText").toString().contains(listener.Url("offline")));
            EXPECT_GT(View()->BlockedRequests(), blocked);
            EXPECT_EQ(0, listener.Connections());
        } else {
            EXPECT_TRUE(WaitFor([&] { return listener.Connections() > 0; }));
        }
    }
}

// The browse files of an item live until the next browse and until the
// document closes.
TEST_F(BrowserPaneTest, BrowseFilesGoAtTheNextBrowseAndWhenTheDocumentCloses) {
    ASSERT_NO_FATAL_FAILURE(AddFiles(
        kItem, QStringLiteral("one"),
        {{QStringLiteral("page.html"), "<img src=a.png>"}, {QStringLiteral("a.png"), Png()}}));
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kOther, QStringLiteral("two"), {{QStringLiteral("two.html"), "<p>two"}}));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("*.html")}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    const QStringList first = Browser().TempFileList();
    ASSERT_EQ(2, first.size());
    for (const QString &f : first)
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(first[0].startsWith(Browser().BrowseFolder() + u'/'));

    ASSERT_NO_FATAL_FAILURE(Select(kOther));
    for (const QString &f : first)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    const QStringList second = Browser().TempFileList();
    ASSERT_EQ(1, second.size());
    EXPECT_TRUE(QFileInfo::exists(second[0]));

    form_->Command("Menu_CloseDoc")->trigger();
    EXPECT_FALSE(form_->Session().IsOpen());
    EXPECT_FALSE(QFileInfo::exists(second[0]));
    EXPECT_TRUE(Browser().TempFileList().isEmpty());
    EXPECT_FALSE(PaneShown());
}

// A document's page whose script tries to read a local file, to reach the
// network (requests, pictures, frames, windows, beacons, sockets, forms, a
// refresh) and to move the pane elsewhere: everything fails.
TEST_F(BrowserPaneTest, HostilePageCanNeitherReadLocalFilesNorSendAnythingOut) {
    const QString secret = Outside(QStringLiteral("secret.txt"));
    WriteFile(secret, "TOP-SECRET");
    WriteFile(Outside(QStringLiteral("secret.html")), "<title>TOP-SECRET</title>");
    TListener listener;
    const QString secretUrl = QUrl::fromLocalFile(secret).toString();
    const QString page =
        QStringLiteral(
            "<html><head><title>hostile</title></head><body>"
            "<meta http-equiv=refresh content=\"0; url=%5\">"
            "<img src=\"%2\"><iframe id=f src=\"%3\"></iframe><iframe src=\"%5\"></iframe>"
            "<form id=form method=post action=\"%4\"><input name=a value=b></form>"
            "<script>"
            "var r = {file: 'pending', xhr: 'pending', net: 'pending'};"
            "function done() { document.title = 'file=' + r.file + ';xhr=' + r.xhr + "
            "';net=' + r.net; }"
            "fetch('%1').then(x => x.text()).then(t => { r.file = 'read:' + t; done(); },"
            "                                    e => { r.file = 'failed'; done(); });"
            "try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send();"
            "      r.xhr = 'read:' + x.responseText; } catch (e) { r.xhr = 'failed'; }"
            "fetch('%4', {mode: 'no-cors'}).then(() => { r.net = 'sent'; done(); },"
            "                                    e => { r.net = 'failed'; done(); });"
            "var w = window.open('%4'); if (w) r.net = 'window';"
            "try { navigator.sendBeacon('%4'); new WebSocket('%6'); } catch (e) {}"
            "document.getElementById('form').submit();"
            "done();"
            "</script></body></html>")
            .arg(secretUrl, listener.Url("img"),
                 QUrl::fromLocalFile(Outside(QStringLiteral("secret.html"))).toString(),
                 listener.Url("leak"), listener.Url("frame"),
                 listener.Url("socket").replace(QStringLiteral("http:"), QStringLiteral("ws:")));
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kItem, QStringLiteral("hostile"), {{QStringLiteral("page.html"), page.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("*.html")}));
    form_->Options().BrowseInplace.offline = false; // the network is there
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "page.html"; }));
    ASSERT_TRUE(WaitFor([&] {
        const QString t = View()->Title();
        return !t.contains("pending") && t.startsWith("file=");
    })) << View()->Title().toStdString();
    EXPECT_EQ(QStringLiteral("file=failed;xhr=failed;net=failed"), View()->Title());
    // The frame onto a local page outside the allowed places stays empty.
    EXPECT_NE(QStringLiteral("TOP-SECRET"),
              Eval("(function(){try{return document.getElementById('f').contentDocument.title}"
                   "catch(e){return 'denied'}})()")
                  .toString());

    // A script cannot send the pane to a remote address or to a local file.
    const int blocked = View()->BlockedRequests();
    Eval(QStringLiteral("location.href = '%1'").arg(listener.Url("navigated")));
    Eval(QStringLiteral("setTimeout(() => location.href = '%1', 10)").arg(secretUrl));
    WaitFor([&] { return View()->BlockedRequests() >= blocked + 2; });
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringLiteral("page.html"), View()->Url().fileName());
    EXPECT_EQ(0, listener.Connections());
    EXPECT_GE(View()->BlockedRequests(), blocked + 2);
}

// A link of a note opened in place shows in the pane; the page beside it may
// use its pictures, but cannot send the pane to another local file.
TEST_F(BrowserPaneTest, LinkOpenedInPlaceShowsInThePane) {
    QDir(outside_.path()).mkdir(QStringLiteral("site"));
    WriteFile(Outside(QStringLiteral("site/a.png")), Png());
    WriteFile(Outside(QStringLiteral("site/my page.html")),
              "<title>linked</title><img id=pic src=\"a.png\">");
    WriteFile(Outside(QStringLiteral("other.html")), "<title>other</title>");
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    // A click on the link opens the link menu, where "open in place" is chosen.
    form_->Editor().RxRichEdit1URLClick(QStringLiteral("file://") +
                                        Outside(QStringLiteral("site/my%20page.html")));
    form_->Editor().UrlMenu()->hide();
    form_->Command(QStringLiteral("Menu_OpenURLInplace"))->trigger();
    ASSERT_NE(nullptr, View());
    EXPECT_TRUE(PaneShown());
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "my page.html"; }));
    EXPECT_EQ(QStringLiteral("linked"), View()->Title());
    EXPECT_TRUE(ImageShown(QStringLiteral("#pic")));

    Eval(QStringLiteral("location.href = '%1'")
             .arg(QUrl::fromLocalFile(Outside(QStringLiteral("other.html"))).toString()));
    QThread::msleep(300);
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(QStringLiteral("my page.html"), View()->Url().fileName());
}

// Without the engine the browser says so once, its commands do nothing, and
// the user's guide goes to the default browser.
TEST_F(BrowserPaneTest, MissingEngineIsToldOnceAndTheGuideOpensOutside) {
    const QString module = TBrowserController::ModulePath();
    TBrowserController::ModulePath() = Path(QStringLiteral("libnothing.so"));
    WriteFile(Path(QStringLiteral("Quillmark.html")), "<title>guide</title>");
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("*")}));
    prompt_->Clear();
    form_->Command("Menu_ShowWebBrowser")->trigger();
    form_->Command("Menu_ShowWebBrowser")->trigger();
    form_->Command("Menu_UsersGuide")->trigger();
    TBrowserController::ModulePath() = module;

    const auto messages = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(QStringLiteral("Fails to load web browser.\nThis feature requires Qt WebEngine but "
                             "it was not detected."),
              messages[0].Text);
    EXPECT_EQ(TMsgIcon::Information, messages[0].Icon);
    EXPECT_EQ(nullptr, View());
    EXPECT_FALSE(PaneShown());
    EXPECT_TRUE(form_->Command("Menu_ShowRTFEditor")->isChecked());
    ASSERT_EQ(1, opened_.size());
    EXPECT_EQ(QUrl::fromLocalFile(Path(QStringLiteral("Quillmark.html"))), opened_[0]);
}

// Without the engine (no quillmark-web package) and without a web browser on
// the desktop, F1 gives the guide's address after saying the engine is
// missing (once a run).
TEST_F(BrowserPaneTest, WithoutEngineOrBrowserTheGuideGivesItsAddress) {
    const QString module = TBrowserController::ModulePath();
    TBrowserController::ModulePath() = Path(QStringLiteral("libnothing.so"));
    WriteFile(Path(QStringLiteral("Quillmark.html")), "<title>guide</title>");
    WriteFile(ConfigPath(), "MainForm.StartCount\t\t=1");
    TStartupOptions o = Options();
    o.OpenUrl = [this](const QUrl &url) {
        opened_.append(url);
        return false; // no handler
    };
    auto form = std::make_unique<TMainForm>(o);
    prompt_->Clear();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->Outline().Tree()->setFocus();
    // F1 as the key reaches the window's shortcuts.
    form->IdleUpdate();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(nullptr, focused);
    EXPECT_TRUE(qt_sendShortcutOverrideEvent(focused, 0, Qt::Key_F1, Qt::NoModifier));
    TBrowserController::ModulePath() = module;

    ASSERT_EQ(1, opened_.size());
    const QUrl guide = QUrl::fromLocalFile(Path(QStringLiteral("Quillmark.html")));
    EXPECT_EQ(guide, opened_[0]);
    const auto messages = prompt_->RecordsOf(TPromptKind::Message);
    // The missing engine is told once a run: by this test or an earlier one.
    ASSERT_FALSE(messages.empty());
    ASSERT_LE(messages.size(), 2u);
    if (messages.size() == 2) {
        EXPECT_TRUE(messages[0].Text.startsWith(QStringLiteral("Fails to load web browser.")));
    }
    EXPECT_EQ(QStringLiteral("No program is set up to open this web link. The address is:\n\n") +
                  guide.toString(),
              messages.back().Text);
    EXPECT_EQ(nullptr, form->Browser().WebBrowser());
}

// An HTML attachment viewed from the attachment list shows in the pane with
// the picture it references; the copies are the pane's temporary files, gone
// at the next browse.
TEST_F(BrowserPaneTest, AttachmentViewedInTheBrowserShowsInThePane) {
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kItem, QStringLiteral("page"),
                 {{QStringLiteral("view.html"),
                   "<html><head><title>viewed page</title></head><body><img id=pic src=\"p.png\">"
                   "</body></html>"},
                  {QStringLiteral("p.png"), Png()},
                  {QStringLiteral("other.png"), Png()}}));
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    form_->ShowAttachments(true);
    form_->Attachments().SelectAttachments({QStringLiteral("view.html")});
    QAction *view = form_->Command(QStringLiteral("Menu_BrowseWebPageInplace"));
    ASSERT_NO_FATAL_FAILURE(TriggerEnabled(*form_, view));
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "view.html"; }));
    EXPECT_TRUE(PaneShown());
    EXPECT_EQ(QStringLiteral("viewed page"), View()->Title());
    EXPECT_TRUE(ImageShown(QStringLiteral("#pic")));
    const QStringList copies = Browser().TempFileList();
    QStringList names;
    for (const QString &f : copies) {
        names.append(QFileInfo(f).fileName());
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    }
    names.sort();
    EXPECT_EQ((QStringList{"p.png", "view.html"}), names);

    form_->Attachments().SelectAttachments({QStringLiteral("other.png")});
    view->trigger();
    for (const QString &f : copies)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
}

// WebRTC passes by the request interceptor: a page that opens peer
// connections to servers on loopback, from itself and from fresh frames,
// reaches neither listener and sends no multicast DNS, offline or not.
TEST_F(BrowserPaneTest, HostilePageOpensNoWebRtcConnection) {
    TUdpListener stun;
    TListener turn;
    TMdnsListener mdns;
    const QString servers =
        QStringLiteral("{iceServers: [{urls: 'stun:127.0.0.1:%1'}, {urls: "
                       "['turn:127.0.0.1:%1?transport=udp', 'turn:127.0.0.1:%2?transport=tcp'], "
                       "username: 'u', credential: 'p'}]}")
            .arg(stun.Port())
            .arg(QUrl(turn.Url("")).port());
    const QString page =
        QStringLiteral(
            "<html><head><title>rtc</title></head><body><script>"
            "function tryRtc(w) {"
            "  try { var P = w.RTCPeerConnection || w.webkitRTCPeerConnection;"
            "        var pc = new P(%1); pc.createDataChannel('d');"
            "        pc.createOffer().then(o => pc.setLocalDescription(o)); return 'made';"
            "  } catch (e) { return 'failed'; } }"
            "function newest() { return window[window.length - 1]; }"
            "var r = [tryRtc(window)];"
            "var f = document.createElement('iframe'); document.body.appendChild(f);"
            "r.push(tryRtc(newest()));"
            "document.body.insertAdjacentHTML('beforeend', '<iframe></iframe>');"
            "r.push(tryRtc(newest()));"
            "var h = document.createElement('div'); document.body.appendChild(h);"
            "h.attachShadow({mode: 'open'}).innerHTML = '<iframe></iframe>';"
            "r.push(tryRtc(newest()));"
            "var d = f.contentDocument; d.open(); d.write('<iframe></iframe>'); d.close();"
            "r.push(tryRtc(f.contentWindow[0]));"
            "document.title = 'rtc=' + r.join(',');"
            "</script></body></html>")
            .arg(servers);
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kItem, QStringLiteral("rtc"), {{QStringLiteral("rtc.html"), page.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("*.html")}));
    for (bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        form_->Options().BrowseInplace.offline = offline;
        ASSERT_NO_FATAL_FAILURE(ShowItemAgain(QStringLiteral("rtc.html")));
        ASSERT_TRUE(WaitFor([&] { return View()->Title().startsWith("rtc="); }))
            << View()->Title().toStdString();
        // The page itself, then new frames: added, from HTML text, in a shadow
        // tree, and written into a frame.
        EXPECT_EQ(QStringLiteral("rtc=failed,failed,failed,failed,failed"), View()->Title())
            << View()->Title().toStdString();
        WaitFor([] { return false; }, 1500); // probes go out within this
        EXPECT_EQ(0, stun.Datagrams());
        EXPECT_EQ(0, turn.Connections());
        if (mdns.Listening()) {
            EXPECT_EQ(0, mdns.Packets());
        }
    }
    EXPECT_TRUE(mdns.Listening()) << "no multicast DNS listener: that check was not made";
}

// A page's script cannot lead out on a click of its own text; a click on a
// real link to a remote address goes there only with "Browse offline" off,
// and offline the pane says why it stayed. A refused file link is named.
TEST_F(BrowserPaneTest, OnlyAClickOnARealLinkLeadsOut) {
    TListener listener;
    const QString secret = Outside(QStringLiteral("secret.html"));
    WriteFile(secret, "<title>TOP-SECRET</title>");
    const QString page =
        QStringLiteral(
            "<html><head><title>links</title></head><body style='font-size:40px'>"
            "<p id=text>plain text, no link</p><p><a id=link href='%2'>a real link</a></p>"
            "<p><a id=file href='%3'>a file elsewhere</a></p>"
            "<script>document.getElementById('text').addEventListener('mousedown',"
            "  () => { location.href = '%1'; });</script></body></html>")
            .arg(listener.Url("mousedown"), listener.Url("moved"),
                 QUrl::fromLocalFile(secret).toString());
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kItem, QStringLiteral("links"), {{QStringLiteral("links.html"), page.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("*.html")}));
    form_->show();
    // A link to a local file outside the allowed places: refused, and said why.
    ASSERT_NO_FATAL_FAILURE(ShowItemAgain(QStringLiteral("links.html")));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("#file")));
    EXPECT_TRUE(WaitFor([&] { return form_->HintLine().contains("Not opened"); }));
    EXPECT_EQ(QStringLiteral("  Not opened: ") + secret +
                  QStringLiteral(". The web browser opens local files only from the document's "
                                 "browse folder and the program's folders."),
              form_->HintLine());
    EXPECT_EQ(QStringLiteral("links.html"), View()->Url().fileName());
    for (bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        form_->Options().BrowseInplace.offline = offline;
        ASSERT_NO_FATAL_FAILURE(ShowItemAgain(QStringLiteral("links.html")));
        const int blocked = View()->BlockedRequests();
        ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("#text")));
        EXPECT_TRUE(WaitFor([&] { return View()->BlockedRequests() > blocked; }));
        WaitFor([] { return false; }, 500);
        EXPECT_EQ(QStringLiteral("links.html"), View()->Url().fileName());
        EXPECT_EQ(0, listener.Connections());

        ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("#link")));
        if (offline) {
            EXPECT_TRUE(WaitFor([&] { return View()->Title().contains("Browse offline"); }))
                << View()->Title().toStdString();
            EXPECT_EQ(0, listener.Connections());
        } else {
            // The link's server sends the pane on, and it follows.
            EXPECT_TRUE(WaitFor([&] {
                return View()->Url().path() == "/link" && View()->Title() == "reached";
            })) << View()->Url().toString().toStdString();
        }
    }
}

// The HTML export shows a note as the text it is: its markup does not become
// page markup and its script does not run. The real templates; the engine
// reads the page as a browser would.
// The engine's OpenGL context (and with it the driver, tens of MiB) is made
// when a page is first shown, not when the window starts.
TEST_F(BrowserPaneTest, OpenGlIsSetUpOnlyWhenThePaneFirstShowsAPage) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    EXPECT_EQ(nullptr, qt_gl_global_share_context());
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    const QString page = Path(QStringLiteral("page.html"));
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><head><title>shown</title></head><body>x</body></html>");
    }
    ASSERT_TRUE(Browser().Navigate(page));
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "page.html"; }));
    EXPECT_EQ(QStringLiteral("shown"), View()->Title());
    EXPECT_NE(nullptr, qt_gl_global_share_context());
}

TEST_F(BrowserPaneTest, HtmlExportShowsANoteAsItsText) {
    const QString note = QStringLiteral("<script>document.title='pwned'</script> & <b>x</b>");
    const QString title = QStringLiteral("T <i>\"'</i>");
    for (const char *name : {"exportpageframe.html", "exportnoteframe.html"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QM_TEST_DATA_DIR "/") + QString::fromLatin1(name),
                                Path(QString::fromLatin1(name))));
    ASSERT_NO_FATAL_FAILURE(
        AddFiles(kItem, title, {{QStringLiteral("_~_~_notes.rtf"), note.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    const QString out = Path(QStringLiteral("export.html"));
    prompt_->AnswerSaveFile(out);
    ASSERT_NO_FATAL_FAILURE(TriggerEnabled(*form_, "Menu_ExportToHTML"));
    ASSERT_TRUE(QFileInfo::exists(out));

    ASSERT_TRUE(Browser().Navigate(out));
    ASSERT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "export.html"; }));
    EXPECT_EQ(title, View()->Title());
    EXPECT_EQ(0, Eval("document.querySelectorAll('script, b').length").toInt());
    EXPECT_EQ(QVariantList({title, note}), Eval("[document.querySelector('.note h2').textContent,"
                                                " document.querySelector('.note p').textContent]")
                                               .toList());
    EXPECT_EQ(note, Eval("document.querySelector('.note p').innerText").toString());
}

// As root the engine refuses its sandbox and would end the program: F1 (the
// user's guide in the pane) after typing stores the note, then starts the
// engine without the sandbox and says so. Run in a fresh process of its own, without the test run's
// switches, since the engine starts once per process.
TEST_F(BrowserPaneTest, BrowsingAsRootKeepsTheProgramAndStoresTheNoteFirst) {
    const char *child = "QM_TEST_BROWSE_AS_ROOT";
    if (!qEnvironmentVariableIsSet(child)) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        env.insert(QString::fromLatin1(child), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=BrowserPaneTest.") +
             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(QProcess::NormalExit, run.exitStatus()) << output.toStdString();
        EXPECT_EQ(0, run.exitCode()) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    WriteFile(Path(QStringLiteral("Quillmark.html")), "<title>guide</title>");
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Select(kItem));
    form_->show();
    QApplication::setActiveWindow(form_.get());
    const QString note = kItem + QStringLiteral("_~_~_notes.rtf");
    auto noteStored = [&] {
        return form_->Dll().qbx_path_exists(form_->Session().Handle(), note.toUtf8().constData()) !=
               0;
    };
    QTextEdit &editor = *form_->Editor().Editor();
    editor.setFocus();
    for (QChar c : QStringLiteral("unsaved")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&editor, &key);
    }
    ASSERT_EQ(QStringLiteral("unsaved"), editor.toPlainText());
    ASSERT_FALSE(noteStored());

    const auto user = TBrowserController::EffectiveUser();
    int asked = 0;
    bool storedWhenAsked = false;
    TBrowserController::EffectiveUser() = [&] {
        ++asked;
        storedWhenAsked = noteStored();
        return 0u;
    };
    // F1, the user's guide, as the key reaches the window's shortcuts.
    form_->IdleUpdate();
    EXPECT_TRUE(
        qt_sendShortcutOverrideEvent(QApplication::focusWidget(), 0, Qt::Key_F1, Qt::NoModifier));
    TBrowserController::EffectiveUser() = user;

    EXPECT_EQ(1, asked);
    EXPECT_TRUE(storedWhenAsked);
    ASSERT_NE(nullptr, View());
    EXPECT_TRUE(PaneShown());
    EXPECT_TRUE(Loaded([](const QUrl &u) { return u.fileName() == "Quillmark.html"; }));
    EXPECT_EQ(QStringLiteral("guide"), View()->Title());
    EXPECT_TRUE(WaitFor([&] { return form_->HintLine().contains("runs as root"); }))
        << form_->HintLine().toStdString();
}
