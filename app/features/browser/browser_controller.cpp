// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser_controller.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLocale>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include "app_icons.h"
#include "app_paths.h"
#include "doc_names.h"
#include "item_files.h"
#include "outline_node.h"
#include "page_export.h"
#include "web_page_rules.h"
#include "web_pane.h"

// Where the installed program keeps its libraries and data, seen from its folder.
#ifndef QM_LIB_FROM_BIN
#define QM_LIB_FROM_BIN "../lib/quillmark"
#endif
#ifndef QM_DATA_FROM_BIN
#define QM_DATA_FROM_BIN "../share/quillmark"
#endif

namespace {

const char kModuleName[] = "libquillmark_web.so";

// path lies in folder or below it (both absolute and clean).
bool Inside(const QString &path, const QString &folder) {
    // Without this test an empty folder would become "/" below and match every absolute path.
    if (folder.isEmpty()) return false;
    // The added slash keeps the match to whole folder names: "/tmp/browse2/a" is not inside
    // "/tmp/browse".
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// The real place of a path: symbolic links resolved when it exists.
QString RealPath(const QString &path) {
    QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path stands
    // in, so that it can still be compared.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Switches for the engine, read once as it starts. WebRTC is kept off the
// network (its UDP and relays pass by the request interceptor); as root the
// engine refuses to start with its sandbox and would end the program.
void PrepareEngineStart(bool root) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&flags](const QByteArray &flag) {
        // Switches already in the environment are kept, and one that is already there is not added
        // twice. An empty variable leaves a leading space, which the trim below removes.
        if (!flags.split(' ').contains(flag)) flags += ' ' + flag;
    };
    add("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    if (root) add("--no-sandbox");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

const QString kNoSandbox = QStringLiteral(
    "The web browser runs without the engine's sandbox, because Quillmark runs as root.");

} // namespace

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
TBrowserController::TBrowserController(TWindowHost &host, TBrowserHost &browserHost,
                                       QObject *parent)
    : TFeatureController(host, parent), BrowserHost(browserHost) {
    TCommandTable &t = commands_;
    t.Add(
         "Menu_ShowWebBrowser", "Show web browser", QKeySequence("Ctrl+6"), {}, [] { return true; },
         [this] { Menu_ShowWebBrowserClick(); })
        ->setCheckable(true);
    t.AddButton("Menu_ShowWebBrowser", AppIcons::ToolIcon("browse"), "Browse",
                "Browse|Show the web browser", {});
    t.Button("Menu_ShowWebBrowser")->setCheckable(true);

    // The pages of a closed document go with it.
    connect(&Host.Session(), &TDocumentSession::Closed, this, [this] {
        // The order matters: ShowEditorPane sends the view to a blank page before the files it was
        // showing are deleted.
        if (PaneShown()) ShowEditorPane();
        ClearTempFiles();
    });
}

TBrowserController::~TBrowserController() {
    delete WebBrowser1; // the view before the files it shows
    WebBrowser1 = nullptr;
    ClearTempFiles();
}

QString &TBrowserController::ModulePath() {
    // Worked out once, on the first call: the module beside the program wins, else the library
    // folder is named without checking that it exists. Since a reference is returned, a caller can
    // put another path here, which counts only until CreateBrowser reads it.
    static QString path = [] {
        const QString dir = AppPaths::ProgramDir();
        const QString beside = QDir(dir).filePath(QString::fromLatin1(kModuleName));
        if (QFileInfo::exists(beside)) return beside;
        return QDir::cleanPath(dir + u'/' + QStringLiteral(QM_LIB_FROM_BIN) + u'/' +
                               QString::fromLatin1(kModuleName));
    }();
    return path;
}

std::function<unsigned()> &TBrowserController::EffectiveUser() {
    static std::function<unsigned()> user = [] { return unsigned(::geteuid()); };
    return user;
}

QWidget *TBrowserController::BuildPane() {
    Panel_WebBrowser = new QWidget;
    Panel_WebBrowser->setObjectName(QStringLiteral("Panel_WebBrowser"));
    auto *layout = new QVBoxLayout(Panel_WebBrowser);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel_WebBrowser->hide();
    return Panel_WebBrowser;
}

bool TBrowserController::PaneShown() const {
    // isHidden tells whether the panel itself was hidden, so the answer does not change when the
    // whole window is out of sight.
    return Panel_WebBrowser && WebBrowser1 && !Panel_WebBrowser->isHidden();
}

void TBrowserController::HidePane() {
    if (Panel_WebBrowser) Panel_WebBrowser->hide();
}

QT_BEGIN_NAMESPACE
// Qt's own hook for the context that every OpenGL context shares with; the
// application makes one at start only when asked to before it exists.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// The engine composites through a context shared with the application's. Made
// here, before the engine loads, rather than at start, the OpenGL driver (tens
// of MiB) stays unloaded for a user who never opens a page. As the
// application would at start, it is handed over even when it cannot be made:
// the engine then composites in software.
void MakeSharedGlContext() {
    if (qt_gl_global_share_context()) return;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

bool TBrowserController::CreateBrowser() {
    if (WebBrowser1) return true;
    if (engineMissing_ || !Panel_WebBrowser) return false;
    // Whatever the engine does as it starts, the note shown is stored first.
    Host.StoreCurrentNote();
    sandboxOff_ = EffectiveUser()() == 0;
    PrepareEngineStart(sandboxOff_);
    MakeSharedGlContext();
    TCreateWebPaneFn create = nullptr;
    // The module stays loaded to the end of the run, as the engine must.
    auto *module = new QLibrary(ModulePath());
    if (module->load())
        create = reinterpret_cast<TCreateWebPaneFn>(module->resolve(QM_WEB_PANE_ENTRY));
    if (create) WebBrowser1 = create(Panel_WebBrowser);
    if (!WebBrowser1) {
        engineMissing_ = true;
        delete module;
        static bool told = false; // once per run
        if (told) return false;
        told = true;
        Prompt().Message(QStringLiteral("Fails to load web browser.\nThis feature requires Qt "
                                        "WebEngine but it was not detected."),
                         TMsgIcon::Information);
        return false;
    }
    Panel_WebBrowser->layout()->addWidget(WebBrowser1->Widget());
    WebBrowser1->AllowFileNavigation = [this](const QUrl &url) { return AllowedFile(url, false); };
    WebBrowser1->AllowFileResource = [this](const QUrl &url) { return AllowedFile(url, true); };
    WebBrowser1->OnStatusText = [this](const QString &text) {
        // Neither the hover ending nor the engine's stir after a refused
        // link wipes why it was refused.
        if (refusedShown_ && (text.isEmpty() || text.startsWith(QLatin1String("Opening page"))))
            return;
        refusedShown_ = false;
        const bool done = sandboxOff_ && text == QLatin1String("Done");
        SetHintLine(done ? text + QStringLiteral(". ") + kNoSandbox : text, false, false);
    };
    WebBrowser1->OnRefusedFile = [this](const QUrl &url) {
        refusedShown_ = true;
        SetHintLine(QStringLiteral("Not opened: ") + url.toLocalFile() +
                        QStringLiteral(". The web browser opens local files only from the "
                                       "document's browse folder and the program's folders."),
                    false, true);
    };
    if (sandboxOff_) SetHintLine(kNoSandbox, false, true);
    return true;
}

// The pane goes only to the browse folder, the program's folders and what
// the user chose; a page the user chose may also show files from beside it.
bool TBrowserController::AllowedFile(const QUrl &url, bool asResource) const {
    // Both sides are compared as real paths, so a symbolic link in the browse folder is judged by
    // the place it leads to. A chosen file matches only by its exact path, not by its folder.
    auto allowed = [this](const QString &path) {
        const QString programDir = RealPath(Host.ProgramDir());
        const QString dataDir =
            RealPath(Host.ProgramDir() + u'/' + QStringLiteral(QM_DATA_FROM_BIN));
        return (browseDir_ && Inside(path, RealPath(browseDir_->path()))) ||
               Inside(path, programDir) || Inside(path, dataDir) || chosenFiles_.contains(path);
    };
    const QString path = RealPath(url.toLocalFile());
    if (path.isEmpty()) return false;
    if (allowed(path)) return true;
    // From here on only resources of the page now shown can pass. With "/srv/docs/page.html"
    // chosen and open, "/srv/docs/img/a.png" loads as part of the page, but a link to that picture
    // is refused unless it was chosen itself.
    if (!asResource || !WebBrowser1) return false;
    const QUrl page = WebBrowser1->Url();
    if (!page.isLocalFile()) return false;
    const QString pagePath = RealPath(page.toLocalFile());
    return allowed(pagePath) && Inside(path, QFileInfo(pagePath).absolutePath());
}

bool TBrowserController::NavigateUrl(const QUrl &url, bool offline, bool silent) {
    SetHintLine(QStringLiteral("Retrieving webpage ..."), false, true);
    // A new navigation ends the hold on the hint line, so that status texts show again.
    refusedShown_ = false;
    if (!CreateBrowser()) return false;
    if (url.isLocalFile()) {
        const QString path = RealPath(url.toLocalFile());
        // Entered before Navigate, because the view asks AllowedFile about the address it is
        // given. The real path is stored, since that is what AllowedFile compares.
        if (!chosenFiles_.contains(path)) chosenFiles_.append(path);
    }
    WebBrowser1->SetOffline(offline);
    WebBrowser1->SetSilent(silent);
    WebBrowser1->Navigate(url);
    return true;
}

bool TBrowserController::Navigate(const QString &pathOrUrl) {
    const QString text = pathOrUrl.trimmed();
    if (text.isEmpty()) return false;
    QUrl url;
    // A leading slash means a plain path, so "#" or "?" in a file name stays part of the name.
    // Other text without a scheme is taken as a path relative to the current folder.
    if (text.startsWith(u'/'))
        url = QUrl::fromLocalFile(text);
    else
        url = QUrl::fromUserInput(text, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (!url.isValid()) return false;
    const auto &b = Options().BrowseInplace;
    return NavigateUrl(url, b.offline, b.silent);
}

void TBrowserController::ShowBrowserPane() {
    if (!CreateBrowser()) return;
    // CreateBrowser stores the note only when it makes the view, so it is stored here for the
    // later times the pane is shown.
    Host.StoreCurrentNote();
    BrowserHost.ShowEditorArea(false);
    Panel_WebBrowser->show();
    Cmd(QStringLiteral("Menu_ShowWebBrowser"))->setChecked(true);
    commands_.Button(QStringLiteral("Menu_ShowWebBrowser"))->setChecked(true);
}

void TBrowserController::ShowEditorPane() {
    if (PaneShown()) {
        HidePane();
        // Goes straight to the view, so the hint line and the offline and silent settings stay as
        // they are. PaneShown has already made sure that the view exists.
        WebBrowser1->Navigate(QUrl(QStringLiteral("about:blank")));
    }
    BrowserHost.ShowEditorArea(true);
}

void TBrowserController::ShowFileInPane(const QString &localPath) {
    QString path = localPath;
    // A picture of the selected item shows through the album page.
    const QString item = Current().Path();
    if (Session().IsOpen() && !item.isEmpty() && WebPageRules::IsAlbumPicture(path)) {
        TFindEntries files;
        if (Session().CollectChildren(item, kCollectFiles, false, files) > 0)
            for (const QString &name : files.FileNames)
                if (DocNames::SafeFileComponent(name) == QFileInfo(path).fileName()) {
                    path = PreparePicture(path, item, name);
                    break;
                }
    }
    if (Navigate(path)) ShowBrowserPane();
}

bool TBrowserController::ShowPage(const QString &localPath) {
    if (!CreateBrowser()) return false;
    const auto &b = Options().BrowseInplace;
    if (!NavigateUrl(QUrl::fromLocalFile(localPath), b.offline, b.silent)) return false;
    ShowBrowserPane();
    return true;
}

QString TBrowserController::BrowseFolder() {
    if (!browseDir_) {
        browseDir_ =
            std::make_unique<QTemporaryDir>(AppPaths::TempDirTemplate(QStringLiteral("browse")));
        if (!browseDir_->isValid()) {
            // A folder that could not be made is dropped, so the next call tries again. Callers
            // must take the empty string as failure.
            browseDir_.reset();
            return QString();
        }
    }
    return browseDir_->path();
}

void TBrowserController::ClearTempFiles() {
    for (const QString &path : std::as_const(TempFiles)) {
        QFile file(path);
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
    // The list is emptied even if a file could not be removed, while the folder itself stays for
    // the next export.
    TempFiles.clear();
}

// Builds an HTML page around the picture from the album template and returns the page's path.
// Whatever stands in the way (album option off, template not found, no folder, page not written)
// gives back the picture's own path, so the caller can navigate to the result either way.
QString TBrowserController::PreparePicture(const QString &picturePath, const QString &itemPath,
                                           const QString &name) {
    const auto &b = Options().BrowseInplace;
    if (!WebPageRules::IsAlbumPicture(name) || !b.AlbumFrame) return picturePath;
    // Only the file name of the option counts; a folder given with it is dropped and the template
    // is looked for by FindProgramFile.
    const QString templPath =
        AppPaths::FindProgramFile(Host.ProgramDir(), QFileInfo(b.DefAlbumFrame).fileName());
    QFile templFile(templPath);
    if (templPath.isEmpty() || !templFile.open(QIODevice::ReadOnly)) return picturePath;
    const QString templ = QString::fromUtf8(templFile.readAll());
    const QString dir = BrowseFolder();
    if (dir.isEmpty()) return picturePath;

    WebPageRules::TAlbumPicture picture;
    picture.FilePath = QFileInfo(picturePath).absoluteFilePath();
    picture.FileName = QFileInfo(picturePath).fileName();
    QString date, comment;
    if (QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(itemPath), 0)) {
        picture.Title = FromU8(Dll().qbx_entry_gethint(folder));
        if (QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(name), 0)) {
            comment = FromU8(Dll().qbx_entry_gethint(file));
            const TEntryTime t = Dll().qbx_entry_gettime(file, 1);
            const QDate d(t.wYear, t.wMonth, t.wDay);
            // A date that is not valid, such as one with month 0, leaves the text empty, and the
            // hint is made without it.
            if (d.isValid()) date = QLocale().toString(d, QLocale::ShortFormat);
        }
    }
    picture.Hint = WebPageRules::AlbumHint(comment, date);

    const QString page = QDir(dir).filePath(QStringLiteral("albumpage.html"));
    if (!ItemFiles::WriteWhole(page, WebPageRules::FillAlbumTemplate(templ, picture).toUtf8()))
        return picturePath;
    // The page has one fixed name and is overwritten by each picture, so it is listed just once.
    if (!TempFiles.contains(page)) KeepTempFile(page);
    return page;
}

bool TBrowserController::ShowItemWebPage(const QString &itemPath) {
    ClearTempFiles();
    QStringList patterns;
    for (const QString &p : Options().BrowseInplace.DefWebFileMatches)
        if (!p.trimmed().isEmpty()) patterns.append(p.trimmed());
    if (patterns.isEmpty() || !Session().IsOpen()) return false;
    QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(itemPath), 0);
    if (!folder) return false;
    TFindEntries files;
    const int count = Session().CollectChildren(itemPath, kCollectFiles, false, files);
    // A negative count is a library error and is reported; zero only means that the item has no
    // files. Both return false.
    if (count < 0) ShowLibraryError();
    if (count <= 0) return false;

    // Shortcuts also match by the path they name; read once each.
    const qsizetype n = files.FileNames.size();
    // -1 means not read yet, 0 no shortcut, 1 a shortcut. An entry that cannot be fetched counts
    // as 0.
    std::vector<int> isShortcut(n, -1);
    QStringList targets(n);
    auto target = [&](qsizetype i) -> const QString & {
        if (isShortcut[i] < 0) {
            QBX_ENTRY e = Dll().qbx_folder_getfile(folder, U8(files.FileNames[i]), 0);
            isShortcut[i] = e && ItemFiles::IsShortcut(Host, e);
            if (isShortcut[i]) targets[i] = ItemFiles::ShortcutTarget(Host, e);
        }
        return targets[i];
    };
    qsizetype found = -1;
    // The order of the patterns decides before the order of the files. If the first file matches
    // only the second pattern and the second file matches the first pattern, the second file is
    // taken.
    for (const QString &pattern : patterns) {
        for (qsizetype i = 0; i < n && found < 0; ++i) {
            // This call must come before isShortcut[i] is tested below, as it is what fills it in.
            const QString &t = target(i);
            if (WebPageRules::PatternMatches(pattern, files.FileNames[i]) ||
                (isShortcut[i] == 1 && !t.isEmpty() && WebPageRules::PatternMatches(pattern, t)))
                found = i;
        }
        if (found >= 0) break;
    }
    if (found < 0) return false;
    const QString name = files.FileNames[found];
    // A shortcut is not exported: the view goes to what it names, and one without a target counts
    // as no page.
    if (isShortcut[found] == 1) return !targets[found].isEmpty() && Navigate(targets[found]);

    const QString dir = BrowseFolder();
    if (dir.isEmpty()) return false;
    QString path;
    if (WebPageRules::IsHtmlPage(name)) {
        QStringList written;
        const bool ok =
            PageExport::ExportPage(Dll(), Doc(), itemPath, name, files.FileNames, dir, written);
        // Taken over before the result is checked, so files written by an export that failed
        // halfway are deleted later too.
        TempFiles.append(written);
        if (!ok) {
            ShowLibraryError();
            return false;
        }
        // The first file written is the page itself; an empty list gives an empty path, which
        // Navigate turns down.
        path = written.value(0);
    } else {
        path = PageExport::ExportAttachment(Dll(), Doc(), itemPath, name, dir);
        if (path.isEmpty()) {
            ShowLibraryError();
            return false;
        }
        // The picture is listed before PreparePicture runs, since path may then name the album
        // page instead.
        KeepTempFile(path);
        path = PreparePicture(path, itemPath, name);
    }
    return Navigate(path);
}

void TBrowserController::Menu_ShowWebBrowserClick() {
    if (!CreateBrowser()) {
        BrowserHost.ShowEditorArea(true); // the check marks stay with the editor
        return;
    }
    const QString item = Current().Path();
    const bool page = Session().IsOpen() && !item.isEmpty() && ShowItemWebPage(item);
    if (!page) {
        // ShowItemWebPage clears the old files itself, but it is not called when no document is
        // open or no item is selected.
        ClearTempFiles();
        // The start page beside the program, with its dialogs; "Browse
        // offline" holds for it too, so its links lead nowhere while it is on.
        const auto &b = Options().BrowseInplace;
        const QString start =
            AppPaths::FindProgramFile(Host.ProgramDir(), QFileInfo(b.DefWebPage).fileName());
        if (!start.isEmpty()) NavigateUrl(QUrl::fromLocalFile(start), b.offline, false);
    }
    // Shown even when no start page was found; the view then keeps the page it had.
    ShowBrowserPane();
}
