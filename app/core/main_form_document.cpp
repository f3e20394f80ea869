// The main document as far as start-up and the frame need it: opening (the
// command line, the reopen list, the example document), closing with the
// question about unsaved changes, saving, and the editing-state predicates
// the state panel and the enabling rules read.
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include "hint_line.h"
#include "main_form.h"
#include "my_exception.h"
#include "my_tree_view.h"

bool TMainForm::IsReadOnly() const {
    return !DocHandle || QBX_Dll->qbx_isreadonly(DocHandle);
}

bool TMainForm::IsLocked() const {
    return !DocHandle || QBX_Dll->qbx_islocked(DocHandle);
}

bool TMainForm::IsModified() const {
    if (!DocHandle) return false;
    return QBX_Dll->qbx_ismodified(DocHandle) || RxRichEdit1->document()->isModified();
}

bool TMainForm::EditBlocked() const {
    return !DocHandle || IsReadOnly() || IsLocked() || ViewOnly;
}

void TMainForm::CheckReadOnly() {
    if (!DocHandle) return;
    const char *where = "TMainForm::CheckReadOnly()";
    if (IsReadOnly())
        throw EMyLocaleException("TMainForm.CheckReadOnly",
                                 "The document is Readonly.\n\nTo edit, please reopen the "
                                 "document without Readonly attribute.",
                                 where, "", "");
    if (IsLocked())
        throw EMyLocaleException(
            "TMainForm.CheckLocked",
            "The document has been Locked.\nTo edit, please Unlock the document first.", where, "",
            "");
    if (ViewOnly)
        throw EMyLocaleException("TMainForm.CheckViewOnly",
                                 "The document is now in VIEW-ONLY state.\nTo edit, please wait "
                                 "for the work finishing.",
                                 where, "", "");
}

bool TMainForm::OpenDocument(const QString &path, bool readOnly) {
    if (!QFileInfo(path).isFile()) {
        Prompt().Message(QStringLiteral("File does not exist '") + path + u'\'', TMsgIcon::Error);
        return false;
    }
    TAutoHintLine hint(*this, QStringLiteral("Loading file ..."), true, false);
    if (!CloseDocument(true)) return false;

    DocHandle = QBX_Dll->qbx_open(path.toUtf8().constData(), readOnly ? 1 : 0,
                                  &QbxCallbacks::GetPasswdCallback);
    setWindowTitle(DocHandle ? path : QStringLiteral("Quillmark"));
    if (!DocHandle) ShowLibraryError();
    if (DocHandle)
        QBX_Dll->qbx_set_integritycheck(DocHandle, ConfigOptions.DataSafe.IntegrityCheck);
    ViewOnly = false;
    if (!DocHandle) return false;

    RxRichEdit1->clear();
    RxRichEdit1->document()->setModified(false);
    DocPath = path;
    // Typing needs a note to write back to; until one is loaded into the
    // editor it stays read-only, so nothing typed can be lost on close.
    RxRichEdit1->setReadOnly(true);
    RxRichEdit1->setEnabled(true);
    if (Panel_LeftArea->isVisibleTo(this)) MyTreeView1->setFocus();
    ConfigOptions.reopen.AddReopen(path, QString(), readOnly);
    return true;
}

bool TMainForm::SaveDocument() {
    if (!DocHandle || EditBlocked()) return false;
    TAutoHintLine hint(*this, QStringLiteral("Saving file ..."), true, false);
    if (!QBX_Dll->qbx_save(DocHandle)) {
        ShowLibraryError();
        return false;
    }
    if (!QBX_Dll->qbx_flush(DocHandle)) {
        ShowLibraryError();
        return false;
    }
    return true;
}

bool TMainForm::CloseDocument(bool ask) {
    if (DocHandle && ask && IsModified()) {
        TMsgResult r = Prompt().MessageBox(
            QStringLiteral("The document is modified.\n\nDo you want to save modifications before "
                           "close?"),
            TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Yes);
        if (r == TMsgResult::Cancel) return false;
        if (r == TMsgResult::Yes && !SaveDocument()) return false;
    }
    TAutoHintLine hint(*this, QStringLiteral("Unloading file ..."), true, false);
    bool closed = true;
    if (DocHandle) closed = QBX_Dll->qbx_close(DocHandle);
    DocPath.clear();
    DocHandle = nullptr;
    Edit_NodePath->clear();
    MyTreeView1->clear();
    ListView1->clear();
    ListView2->clear();
    ViewOnly = false;
    if (!closed) ShowLibraryError();
    setWindowTitle(QStringLiteral("Quillmark"));
    if (Panel_LeftArea->isVisibleTo(this)) MyTreeView1->setFocus();
    ShowPlaceholder();
    UpdateTreeNodeStat();
    return true;
}
