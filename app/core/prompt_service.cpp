// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompt_service.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "err_msg_form.h"
#include "get_pwd_dialog.h"

namespace {

// Puts the program's questions to the user through Qt's modal dialogs and turns the answers back
// into the program's own types. The free functions translate the "Description|pattern" filter text
// into Qt's filter list, and a filter index counted from 1 into the entry Qt shows and back, so
// the file dialogs can preset a filter and report the chosen one. The methods run their dialogs
// with Owner() as parent and block until they close. The file, text, password, folder and colour
// methods write the caller's value only after the user has accepted.
QString Caption() {
    QString t = QGuiApplication::applicationDisplayName();
    return t.isEmpty() ? QStringLiteral("Quillmark") : t;
}

QMessageBox::StandardButton ToQt(TMsgResult r) {
    switch (r) {
    case TMsgResult::Ok:
        return QMessageBox::Ok;
    case TMsgResult::Cancel:
        return QMessageBox::Cancel;
    case TMsgResult::Yes:
        return QMessageBox::Yes;
    case TMsgResult::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

// Takes the parts in pairs, so "Text|*.txt;*.md|All|*.*" becomes "Text (*.txt *.md);;All (*.*)". A
// last description without a pattern is dropped, because the loop needs both i and i + 1 to exist.
QString QtFileFilter(const QString &filter) {
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// An index outside the list falls back to the first entry. With two entries, 0 and 3 both give
// entry 1, while 2 gives entries[1].
QString QtFileFilterAt(const QString &filter, int index) {
    QStringList entries = QtFileFilter(filter).split(QStringLiteral(";;"));
    if (index < 1 || index > entries.size()) return entries.value(0);
    return entries[index - 1];
}

// The pattern of filter n sits at part 2 * (n - 1) + 1, so index 2 reads part 3. Only the first
// pattern of a list counts: "*.htm;*.html" gives "htm". An index out of range yields an empty
// pattern and therefore DefaultExt.
QString FilterExtension(const TFileDialogRequest &r, int index) {
    const QStringList parts = r.Filter.split(QLatin1Char('|'));
    const QString pattern = parts.value(2 * (index - 1) + 1).section(QLatin1Char(';'), 0, 0);
    const QString ext = pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString();
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return r.DefaultExt;
    return ext;
}

// Compares whole translated entries, so selected must be the exact text Qt was given. An unknown
// text counts as the first filter.
int QtFileFilterIndex(const QString &filter, const QString &selected) {
    int i = QtFileFilter(filter).split(QStringLiteral(";;")).indexOf(selected);
    return i < 0 ? 1 : i + 1;
}

// A single line without a tab, or with nothing before it, makes the whole text unfit for a table,
// and so does a text of one line. Labels and values are escaped because the result is shown as
// rich text, where a "<" in a value would otherwise start a tag.
QString MessageTableHtml(const QString &text) {
    const QStringList lines = text.split(u'\n');
    QString rows;
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0) return {};
        rows += QStringLiteral("<tr><td style=\"padding-right:12px\">") +
                line.left(tab).toHtmlEscaped() + QStringLiteral("</td><td>") +
                line.mid(tab + 1).trimmed().toHtmlEscaped() + QStringLiteral("</td></tr>");
    }
    return lines.size() < 2
               ? QString()
               : QStringLiteral("<table cellspacing=\"2\">") + rows + QStringLiteral("</table>");
}

TMsgResult TQtPromptService::MessageBox(const QString &text, TMsgIcon icon, TMsgButtons buttons,
                                        TMsgResult defaultButton) {
    QMessageBox box(Owner());
    box.setWindowTitle(Caption());
    if (const QString table = MessageTableHtml(text); !table.isEmpty()) {
        box.setTextFormat(Qt::RichText);
        box.setText(table);
    } else {
        box.setText(text);
    }
    // An address or a path in a message can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    switch (icon) {
    case TMsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case TMsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TMsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case TMsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // button() returns null for a button the box does not have, so a default that does not fit the
    // chosen set, such as Yes on an Ok box, is ignored and Qt picks its own.
    if (box.button(ToQt(defaultButton))) box.setDefaultButton(ToQt(defaultButton));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return TMsgResult::Ok;
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    default:
        // Closing the box with Esc or the title bar counts as the way out.
        return buttons == TMsgButtons::YesNo ? TMsgResult::No
               : buttons == TMsgButtons::Ok  ? TMsgResult::Ok
                                             : TMsgResult::Cancel;
    }
}

void TQtPromptService::ShowExceptionBox(const QString &text) {
    QMessageBox::critical(Owner(), Caption(), text);
}

void TQtPromptService::ShowErrorDialog(const TLibraryError &error, bool &details) {
    TDlgBox_ErrMsgForm dlg(error, details, Owner());
    dlg.exec();
}

bool TQtPromptService::AskPassword(const QString &caption, const QString &prompt,
                                   const QString &object, QString &password) {
    TDlgBox_Get_Pwd dlg(caption, prompt, object, Owner());
    if (dlg.exec() != QDialog::Accepted) return false;
    password = dlg.TakePassword();
    return true;
}

bool TQtPromptService::InputText(const QString &caption, const QString &prompt, QString &value) {
    // getText returns an empty string on Cancel, and also when the user accepts an empty line;
    // only ok tells the two apart.
    bool ok = false;
    QString v = QInputDialog::getText(Owner(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = v;
    return ok;
}

// r is read for the set-up and written back: after acceptance FilterIndex holds the filter the
// user ended on, so the caller can offer it next time.
bool TQtPromptService::OpenFiles(TFileDialogRequest &r, QStringList &files) {
    QFileDialog dlg(Owner(), r.Title, r.Directory, QtFileFilter(r.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(r.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(r.DefaultExt);
    dlg.selectNameFilter(QtFileFilterAt(r.Filter, r.FilterIndex));
    if (!r.FileName.isEmpty()) dlg.selectFile(r.FileName);
    if (!r.AcceptLabel.isEmpty()) dlg.setLabelText(QFileDialog::Accept, r.AcceptLabel);
    // Qt's dialog has no read-only check box; the program asks for it in the
    // caller's own way when ShowReadOnly is set.
    if (dlg.exec() != QDialog::Accepted) return false;
    files = dlg.selectedFiles();
    r.FilterIndex = QtFileFilterIndex(r.Filter, dlg.selectedNameFilter());
    return !files.isEmpty();
}

bool TQtPromptService::SaveFile(TFileDialogRequest &r, QString &file) {
    QFileDialog dlg(Owner(), r.Title, r.Directory, QtFileFilter(r.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension takes the chosen filter's.
    dlg.setDefaultSuffix(FilterExtension(r, r.FilterIndex));
    // The suffix set above covers only the filter the dialog starts with. This keeps it in step
    // when the user picks another one. The captured references stay valid because dlg and r both
    // outlive exec().
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString &selected) {
        dlg.setDefaultSuffix(FilterExtension(r, QtFileFilterIndex(r.Filter, selected)));
    });
    dlg.selectNameFilter(QtFileFilterAt(r.Filter, r.FilterIndex));
    if (!r.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.FileName.isEmpty()) dlg.selectFile(r.FileName);
    // exec() has to come first in this condition, since selectedFiles() is the user's answer only
    // after the dialog has closed.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    file = dlg.selectedFiles().first();
    r.FilterIndex = QtFileFilterIndex(r.Filter, dlg.selectedNameFilter());
    return true;
}

bool TQtPromptService::SelectFolder(const QString &title, const QString &start, QString &folder) {
    // An empty string is Qt's answer for Cancel, so folder keeps its old value.
    QString f = QFileDialog::getExistingDirectory(Owner(), title, start);
    if (f.isEmpty()) return false;
    folder = f;
    return true;
}

bool TQtPromptService::SelectColor(const QString &title, QColor &color) {
    // The current colour is passed in as the starting choice. Cancel gives an invalid colour,
    // which must not overwrite it.
    QColor c = QColorDialog::getColor(color, Owner(), title);
    if (!c.isValid()) return false;
    color = c;
    return true;
}

// The name plays no part here; it is for implementations that identify the dialog without showing
// it.
int TQtPromptService::ExecDialog(QDialog &dialog, const QString &) {
    return dialog.exec();
}
