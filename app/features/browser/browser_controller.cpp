#include "browser_controller.h"

#include <QWidget>

#include "app_icons.h"

// One row per command: id, caption, key, hint and the rule that enables it.
TBrowserController::TBrowserController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    TCommandTable &t = commands_;
    t.Add("Menu_ShowWebBrowser", "Show web browser", QKeySequence("Ctrl+6"), {}, [this] {
         return Panel_WebBrowser != nullptr;
     })->setCheckable(true);
    t.AddButton("Menu_ShowWebBrowser", AppIcons::ToolIcon("browse"), "Browse",
                "Browse|Show the web browser", {});
    t.Button("Menu_ShowWebBrowser")->setCheckable(true);
}

TBrowserController::~TBrowserController() {
    delete Panel_WebBrowser;
}

void TBrowserController::HidePane() {
    if (Panel_WebBrowser) Panel_WebBrowser->hide();
}
