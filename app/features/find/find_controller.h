// TFindController: finding text in the document. It owns the find commands
// (Find, Find next, Find previous and their toolbar buttons), the found list
// pane and its menu. The search itself is still to come: its commands are
// declared with their rules and stay disabled until they are built.
#pragma once

#include <QString>

#include "feature_controller.h"

class QMenu;
class QTreeWidget;

class TFindController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TFindController(TWindowHost &host, QObject *parent = nullptr);

    // The found list pane; hideButton is the window's command that hides it.
    QWidget *BuildPane(QAction *hideButton);
    QWidget *Pane() const { return Panel_FoundList; }
    QTreeWidget *FoundList() const { return ListView2; }
    void Clear();

    // The remembered search text (find previous and next need one).
    QString FindText;

  private:
    void DeclareCommands();

    QWidget *Panel_FoundList = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QMenu *PopMenu_FoundList = nullptr;
};
