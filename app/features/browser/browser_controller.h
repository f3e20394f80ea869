// TBrowserController: the web browser pane that alternates with the editor.
// The pane is created on first use; until it is built, its commands are
// declared with their rules and stay disabled.
#pragma once

#include "feature_controller.h"

class TBrowserController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TBrowserController(TWindowHost &host, QObject *parent = nullptr);
    ~TBrowserController() override;

    // The pane, null until first used.
    QWidget *Pane() const { return Panel_WebBrowser; }
    void HidePane();

  private:
    QWidget *Panel_WebBrowser = nullptr;
};
