// TAttachmentsController: the attachment pane. It owns the list of the
// selected item's files, its title bar, the Attachment menu and its commands.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "feature_controller.h"

class QActionGroup;
class QLabel;
class QMenu;
class QTreeWidget;
struct TFindEntries;

class TAttachmentsController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TAttachmentsController(TWindowHost &host, QObject *parent = nullptr);

    // The pane: title bar with its buttons over the list; hideButton is the
    // window's command that hides it.
    QWidget *BuildPane(QAction *hideButton);
    QWidget *Pane() const { return Panel_AttachmentArea; }
    QTreeWidget *List() const { return ListView1; }
    QMenu *Menu() const { return PopMenu_Attachments; }

    // Fills the list from the item folder.
    void LoadAttachmentList(const QString &itemPath);
    // Fills the list from an enumeration of the item folder's files.
    void FillAttachmentList(const TFindEntries &found);
    // Whether an attachment name is the note's and stays out of the list.
    bool IsHiddenNoteFile(const QString &name) const;
    void Clear();
    // "selected / total" for the status bar (the title follows too).
    QString StatText();
    // Selects exactly the listed attachments (by stored name), makes the
    // first current and scrolls it into view.
    void SelectAttachments(const QStringList &names);
    // While set, only these names are listed; std::nullopt lists all.
    void SetMatchFilter(const std::optional<QStringList> &names);

  signals:
    // The list or its selection changed: the counters follow.
    void StatChanged();

  private:
    void DeclareCommands();
    void BuildMenu();
    void UpdateTitle();

    QWidget *Panel_AttachmentArea = nullptr;
    QLabel *Label_AttachmentTitle = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QMenu *PopMenu_Attachments = nullptr;
    QActionGroup *viewStyleGroup_ = nullptr;
};
