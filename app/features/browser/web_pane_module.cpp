// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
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
// - a local page leads out only through a link the user clicked (or chose
//   with a key): the page's own script cannot, and with "Browse offline"
//   nothing leads out; a remote page refused so shows a page of ours;
// - no WebRTC: its connections pass by the interceptor, so a script at
//   document creation takes the peer connection away in every frame, and
//   the engine is started with WebRTC kept off the network (see
//   browser_controller.cpp).
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>
#include <utility>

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

// Run in every document before the page's own scripts: the page finds no
// way to open a peer connection. A frame's first empty document gets no
// script of its own, so a frame is stripped as it is put into the page, and
// the ways to reach its window are stripped too.
const char kNoWebRtc[] = R"JS((function () {
  var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel',
               'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver', 'RTCIceTransport',
               'RTCDtlsTransport', 'RTCSctpTransport', 'RTCIceCandidate',
               'RTCSessionDescription', 'RTCPeerConnectionIceEvent', 'RTCDataChannelEvent'];
  var done = new WeakSet();
  function strip(w) {
    try {
      if (!w || done.has(w)) return;
      done.add(w);
      names.forEach(function (n) {
        try {
          delete w[n];
          Object.defineProperty(w, n, {value: undefined, writable: false, configurable: false});
        } catch (e) {}
      });
      watch(w, w);
      wrap(w);
    } catch (e) {}
  }
  function frames(node) {
    try {
      if (node.contentWindow) strip(node.contentWindow);
      if (node.querySelectorAll)
        node.querySelectorAll('iframe, frame, object, embed').forEach(function (f) {
          strip(f.contentWindow);
        });
      var owner = node.ownerDocument ? node.ownerDocument.defaultView : node.defaultView;
      for (var i = 0; owner && i < owner.length; ++i) strip(owner[i]);
    } catch (e) {}
  }
  function watch(w, target) {
    ['DOMNodeInserted', 'DOMNodeInsertedIntoDocument'].forEach(function (t) {
      target.addEventListener(t, function (e) { frames(e.target); }, true);
    });
  }
  function wrap(w) {
    [w.HTMLIFrameElement, w.HTMLFrameElement, w.HTMLObjectElement].forEach(function (c) {
      if (!c) return;
      ['contentWindow', 'contentDocument'].forEach(function (p) {
        var d = Object.getOwnPropertyDescriptor(c.prototype, p);
        if (!d || !d.get) return;
        var get = d.get;
        Object.defineProperty(c.prototype, p, {configurable: false, enumerable: d.enumerable,
          get: function () {
            var v = get.call(this);
            if (v) strip(p === 'contentWindow' ? v : v.defaultView);
            return v;
          }});
      });
    });
    var attach = w.Element.prototype.attachShadow;
    if (attach)
      Object.defineProperty(w.Element.prototype, 'attachShadow', {configurable: false,
        writable: false, value: function () {
          var root = attach.apply(this, arguments);
          watch(w, root);
          return root;
        }});
    ['open', 'write', 'writeln'].forEach(function (m) {
      var f = w.Document.prototype[m];
      Object.defineProperty(w.Document.prototype, m, {configurable: false, writable: false,
        value: function () {
          var r = f.apply(this, arguments);
          // Opening a document takes its window's listeners away.
          if (m === 'open' && this.defaultView) watch(this.defaultView, this.defaultView);
          frames(this);
          return r;
        }});
    });
  }
  strip(window);
})();)JS";

// Run in a world of our own, out of the page's reach: the link (if any) of the
// user's last real click, noted before any handler of the page runs.
const char kLinkWatch[] = R"JS((function () {
  var last = {href: '', time: 0};
  function note(e) {
    if (!e.isTrusted) return;
    var t = e.target, a = t && t.closest ? t.closest('a[href], area[href]') : null;
    last = {href: a && typeof a.href === 'string' ? a.href : '', time: Date.now()};
  }
  window.addEventListener('click', note, true);
  window.addEventListener('auxclick', note, true);
  window.qmClickedLink = function () {
    return Date.now() - last.time < %1 ? last.href : '';
  };
})();)JS";

// What the pane shows for a remote page while "Browse offline" is on.
QString OfflinePage(const QUrl &url) {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<title>Not opened: Browse offline</title></head><body style=\"font: 15px "
               "sans-serif; margin: 2em\"><h2>This page was not opened</h2><p>\"Browse "
               "offline\" is on in the options, so the web browser goes to no address on the "
               "network.</p><p><code>%1</code></p></body></html>")
        .arg(url.toDisplayString().toHtmlEscaped());
}

QWebEngineScript PageScript(const QString &name, const QString &source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    return script;
}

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
    // A remote address a local page's link led to: goes when the user's
    // last click was on a link to exactly it.
    void FollowIfClicked(const QUrl &url);

    TWebPaneImpl &pane_;
    bool ownPage_ = false;  // the next data: page is ours
    bool goingOut_ = false; // a remote page accepted, not yet loaded
    friend class TWebPaneImpl;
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
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        page_->scripts().insert(PageScript(QStringLiteral("qm-no-webrtc"),
                                           QString::fromLatin1(kNoWebRtc),
                                           QWebEngineScript::MainWorld));
        page_->scripts().insert(PageScript(QStringLiteral("qm-link-watch"),
                                           QString::fromLatin1(kLinkWatch).arg(kUserGestureMs),
                                           QWebEngineScript::ApplicationWorld));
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
    // Our page for a remote address refused while offline; later, since the
    // engine is deciding about a navigation now.
    void ShowOffline(const QUrl &url) {
        QTimer::singleShot(0, page_, [this, url] {
            page_->ownPage_ = true;
            page_->setHtml(OfflinePage(url));
        });
    }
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
    const QString from = this->url().scheme().toLower();
    const bool remotePage = from == QLatin1String("http") || from == QLatin1String("https");
    bool ok = false;
    if (url.isLocalFile()) {
        const auto &allow = isMainFrame ? pane_.AllowFileNavigation : pane_.AllowFileResource;
        ok = allow && allow(url);
        if (!ok && isMainFrame && pane_.OnRefusedFile) pane_.OnRefusedFile(url);
    } else if (scheme == QLatin1String("about")) {
        ok = url.toString() == QLatin1String("about:blank");
    } else if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) {
        // A page's own frames; in the main frame only our offline page.
        ok = !isMainFrame || (scheme == QLatin1String("data") && type == NavigationTypeTyped &&
                              std::exchange(ownPage_, false));
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const bool offline = pane_.Offline();
        if (!isMainFrame) {
            ok = !offline && remotePage; // a local page's frames stay local
        } else if (type == NavigationTypeTyped || type == NavigationTypeReload ||
                   (type == NavigationTypeBackForward && pane_.RecentGesture())) {
            ok = !offline; // the program's own load, or the user's Back or Forward
            if (offline) pane_.ShowOffline(url);
        } else if ((remotePage || (goingOut_ && type == NavigationTypeRedirect)) && !offline) {
            ok = true; // already out, or the server sends an accepted page on
        } else if (type == NavigationTypeLinkClicked && pane_.RecentGesture()) {
            FollowIfClicked(url); // refused here; followed when it was the clicked link
        }
    }
    if (isMainFrame)
        goingOut_ = ok && !url.isLocalFile() && scheme != QLatin1String("about") &&
                    scheme != QLatin1String("data");
    if (!ok) pane_.Blocked();
    if (qEnvironmentVariableIsSet("QM_WEB_DEBUG"))
        qInfo("navigation %s %s type %d main %d", ok ? "accepted" : "refused",
              qPrintable(url.toString()), int(type), int(isMainFrame));
    return ok;
}

void TWebPage::FollowIfClicked(const QUrl &url) {
    const QUrl page = this->url();
    QPointer<TWebPage> self(this);
    runJavaScript(QStringLiteral("typeof qmClickedLink === 'function' ? qmClickedLink() : ''"),
                  QWebEngineScript::ApplicationWorld, [self, url, page](const QVariant &link) {
                      if (!self || self->url() != page || QUrl(link.toString()) != url) return;
                      if (self->pane_.Offline())
                          self->pane_.ShowOffline(url);
                      else
                          self->load(url);
                  });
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
