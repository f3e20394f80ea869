// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: product name and version, the maker's two links (which light
// up under the pointer) and the acknowledgements read from a file next to the
// program.
#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTimer;

class TDlgBox_About : public QDialog {
    Q_OBJECT
  public:
    // ackFile: the acknowledgements file, empty or missing for none.
    TDlgBox_About(QWidget *owner, const QString &ackFile);

    // The main window's "Visit our website ...", "E-mail to support ..." commands
    // and its way of opening a link.
    std::function<void()> OnWebSite;
    std::function<void()> OnEmail;
    std::function<void(const QString &url)> OnOpenLink;

    // The acknowledgement text as shown: plain text with its links marked.
    static QString LinkedHtml(const QString &plain);

    // One hover pass for the pointer at globalPos (the timer runs it every 100 ms).
    void UpdateLinkHover(const QPoint &globalPos);

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Label_Version;
    QLabel *Label_WebSite;
    QLabel *Label_Email;
    QFrame *Panel_AckBack;
    QTextBrowser *RxRichEdit1;
    QPushButton *OKButton;
    QTimer *Timer1;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void RxRichEdit1URLClick(const QUrl &url);
};
