// The web browser pane over Qt WebEngine, built as a module of its own that
// the program loads on first use (see web_pane.h).
//
// Pages shown here come from documents and may be hostile. What keeps them in:
// - an off-the-record profile: no cookies, cache or storage on disk;
// - local pages may not read local files with scripts, nor reach remote
//   addresses (the interceptor refuses every script read of a file: URL and
//   every remote request a local page makes for itself; remote pages may not
//   read local files by the settings);
// - no plugins, no windows opened by scripts, no permissions granted, no
//   navigation on a drop, downloads never accepted;
// - every file: navigation and every local resource is asked of the owner,
//   who allows only the places it put there or the user chose;
// - a local page cannot send the view to a remote address by script: that
//   needs a click or key press of the user just before.
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>

#include "web_pane.h"

namespace {

bool IsLocalScheme(const QString &scheme) {
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob") || scheme == QLatin1String("about") ||
           scheme == QLatin1String("qrc");
}

// What a page shows, as opposed to what its scripts read.
bool IsDisplayedResource(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return true;
    default:
        return false;
    }
}

// A user's click or key press this recent lets a local page's link lead out.
constexpr qint64 kUserGestureMs = 2000;

class TWebPaneImpl;

class TRequestGuard : public QWebEngineUrlRequestInterceptor {
  public:
    explicit TRequestGuard(TWebPaneImpl &pane) : pane_(pane) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

  private:
    TWebPaneImpl &pane_;
};

class TWebPage : public QWebEnginePage {
  public:
    TWebPage(QWebEngineProfile *profile, TWebPaneImpl &pane, QObject *parent)
        : QWebEnginePage(profile, parent), pane_(pane) {}

  protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &origin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &def,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override {}

  private:
    TWebPaneImpl &pane_;
};

// Notes the time of the user's last click or key press in the view.
class TGestureWatch : public QObject {
  public:
    qint64 Last = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
            Last = QDateTime::currentMSecsSinceEpoch();
            break;
        default:
            break;
        }
        return false;
    }
};

class TWebPaneImpl : public TWebPane {
  public:
    explicit TWebPaneImpl(QWidget *parent) {
        profile_ = new QWebEngineProfile(); // no storage name: off the record
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        guard_ = new TRequestGuard(*this);
        profile_->setUrlRequestInterceptor(guard_);

        view_ = new QWebEngineView(parent);
        view_->setObjectName(QStringLiteral("WebBrowser1"));
        page_ = new TWebPage(profile_, *this, view_);
        QWebEngineSettings *s = page_->settings();
        // On, or a page's own pictures and style sheets beside it would not load;
        // what a local page may load is decided in the interceptor instead.
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
        s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        view_->setPage(page_);

        QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                         [this](const QUrl &origin, QWebEnginePage::Feature f) {
                             page_->setFeaturePermission(origin, f,
                                                         QWebEnginePage::PermissionDeniedByUser);
                         });
        QObject::connect(page_, &QWebEnginePage::linkHovered, page_, [this](const QString &url) {
            if (OnStatusText) OnStatusText(url);
        });
        QObject::connect(page_, &QWebEnginePage::loadStarted, page_, [this] {
            WatchGestures();
            if (OnStatusText) OnStatusText(QStringLiteral("Opening page ..."));
        });
        QObject::connect(page_, &QWebEnginePage::loadProgress, page_, [this](int percent) {
            if (OnStatusText && percent < 100)
                OnStatusText(QStringLiteral("Opening page ... %1%").arg(percent));
        });
        QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool ok) {
            WatchGestures();
            if (OnStatusText) OnStatusText(ok ? QStringLiteral("Done") : QString());
            if (OnLoadFinished) OnLoadFinished(ok);
        });
        WatchGestures();
    }

    ~TWebPaneImpl() override {
        // The page goes before its profile.
        delete view_.data();
        delete profile_;
        delete guard_;
    }

    QWidget *Widget() override { return view_; }
    void SetOffline(bool offline) override { offline_ = offline; }
    void SetSilent(bool silent) override { silent_ = silent; }
    void Navigate(const QUrl &url) override {
        WatchGestures();
        page_->load(url);
    }
    QUrl Url() const override { return page_->url(); }
    QString Title() const override { return page_->title(); }
    int BlockedRequests() const override { return blocked_; }
    void RunJavaScript(const QString &script,
                       const std::function<void(const QVariant &)> &result) override {
        page_->runJavaScript(script, [result](const QVariant &v) {
            if (result) result(v);
        });
    }

    bool Offline() const { return offline_; }
    bool Silent() const { return silent_; }
    void Blocked() { ++blocked_; }
    QUrl CurrentUrl() const { return page_->url(); }
    bool RecentGesture() const {
        return QDateTime::currentMSecsSinceEpoch() - gestures_.Last < kUserGestureMs;
    }

  private:
    // The engine's input widget may be created or replaced with a load.
    void WatchGestures() {
        if (QWidget *proxy = view_->focusProxy()) proxy->installEventFilter(&gestures_);
        view_->installEventFilter(&gestures_);
    }

    QWebEngineProfile *profile_ = nullptr;
    TRequestGuard *guard_ = nullptr;
    QPointer<QWebEngineView> view_; // its panel may have gone first
    TWebPage *page_ = nullptr;
    TGestureWatch gestures_;
    std::atomic<bool> offline_{false}, silent_{true};
    std::atomic<int> blocked_{0};
};

void TRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info) {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    bool block = false;
    if (scheme == QLatin1String("file")) {
        // The main frame's file navigation was asked already. A page shows
        // local files (pictures, style sheets, frames) only from the allowed
        // places, and its scripts read none (fetch, XMLHttpRequest, workers).
        if (!mainFrame && (!IsDisplayedResource(info.resourceType()) || !pane_.AllowFileResource ||
                           !pane_.AllowFileResource(url)))
            block = true;
    } else if (!IsLocalScheme(scheme)) {
        if (pane_.Offline())
            block = true;
        else if (!mainFrame && (info.firstPartyUrl().isLocalFile() ||
                                info.initiator().scheme() == QLatin1String("file") ||
                                pane_.CurrentUrl().isLocalFile()))
            block = true; // a local page sends nothing out
    }
    if (block) {
        info.block(true);
        pane_.Blocked();
    }
    if (qEnvironmentVariableIsSet("QM_WEB_DEBUG"))
        qInfo("request %s %s type %d first-party %s", block ? "blocked" : "passed",
              qPrintable(url.toString()), int(info.resourceType()),
              qPrintable(info.firstPartyUrl().toString()));
}

bool TWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    const QString scheme = url.scheme().toLower();
    bool ok;
    if (url.isLocalFile()) {
        const auto &allow = isMainFrame ? pane_.AllowFileNavigation : pane_.AllowFileResource;
        ok = allow && allow(url);
    } else if (scheme == QLatin1String("about")) {
        ok = url.toString() == QLatin1String("about:blank");
    } else if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) {
        ok = !isMainFrame;
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // What the program itself opens goes; a local page leads out only
        // when the user just clicked.
        ok = type == NavigationTypeTyped || type == NavigationTypeBackForward ||
             type == NavigationTypeReload || !this->url().isLocalFile() ||
             ((type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted) &&
              pane_.RecentGesture());
        if (ok && !isMainFrame && this->url().isLocalFile()) ok = false;
    } else {
        ok = false; // no other scheme is handled in the pane
    }
    if (!ok) pane_.Blocked();
    if (qEnvironmentVariableIsSet("QM_WEB_DEBUG"))
        qInfo("navigation %s %s type %d main %d", ok ? "accepted" : "refused",
              qPrintable(url.toString()), int(type), int(isMainFrame));
    return ok;
}

void TWebPage::javaScriptAlert(const QUrl &origin, const QString &msg) {
    if (!pane_.Silent()) QWebEnginePage::javaScriptAlert(origin, msg);
}

bool TWebPage::javaScriptConfirm(const QUrl &origin, const QString &msg) {
    return !pane_.Silent() && QWebEnginePage::javaScriptConfirm(origin, msg);
}

bool TWebPage::javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &def,
                                QString *result) {
    return !pane_.Silent() && QWebEnginePage::javaScriptPrompt(origin, msg, def, result);
}

} // namespace

extern "C" Q_DECL_EXPORT TWebPane *qm_create_web_pane(QWidget *parent) {
    return new TWebPaneImpl(parent);
}
