// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "err_msg_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include "app_info.h"

namespace {

// Shows a TLibraryError in a window of fixed width, with the message on top and the whole record
// in a memo that can be folded away. The constructor places everything by pixel coordinates, then
// ShowDetails() picks one of two heights and shows or hides the memo to match. Whether the details
// are open is kept in the caller's own bool, which the dialog holds by reference, so that variable
// must outlive the dialog.
constexpr int kWidth = 420;

// The text's lines; a final line break does not start another line.
QStringList Lines(const std::string &text) {
    // Windows line ends are reduced first so that no carriage return stays in a line: "a\r\nb\n"
    // splits into "a", "b" and an empty tail, which is then dropped.
    QString t = QString::fromStdString(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

// An empty text leaves out its title and blank lines too, so the memo lists just the parts the
// record has.
void AddBlock(QStringList &memo, const char *title, const std::string &text) {
    if (text.empty()) return;
    memo << QString() << QString() << QString::fromLatin1(title) << QString();
    memo << Lines(text);
}

} // namespace

QStringList TDlgBox_ErrMsgForm::MemoLines(const TLibraryError &e) {
    QStringList memo;
    memo << QStringLiteral("MsgID = ") + QString::fromStdString(e.Id);
    memo << QStringLiteral("Where = ") + QString::fromStdString(e.Where);
    AddBlock(memo, "Messages ---------", e.Msg);
    AddBlock(memo, "Parameters ---------", e.Parameters);
    AddBlock(memo, "Comments ---------", e.Comments);
    return memo;
}

TDlgBox_ErrMsgForm::TDlgBox_ErrMsgForm(const TLibraryError &error, bool &details, QWidget *parent)
    : QDialog(parent), details_(details) {
    QString title = QGuiApplication::applicationDisplayName();
    setWindowTitle(title.isEmpty() ? QString::fromLatin1(kProductName) : title);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setGeometry(12, 12, 32, 32);

    Label_Msg = new QLabel(QString::fromStdString(error.Msg), this);
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    Label_Msg->setTextFormat(Qt::PlainText);
    Label_Msg->setWordWrap(true);
    Label_Msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_Msg->setGeometry(56, 12, kWidth - 56 - 12, 78);

    Btn_OK = new QPushButton(QStringLiteral("OK"), this);
    Btn_OK->setDefault(true);
    // With kWidth 420 the three buttons start at x = 116, 216 and 316, each 92 wide with a gap of
    // 8; the last ends at 408, 12 short of the edge.
    Btn_OK->setGeometry(kWidth - 3 * 100 - 12 + 8, 100, 92, 26);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);

    Btn_Details = new QPushButton(this);
    Btn_Details->setToolTip(QStringLiteral("Show/Hide Details"));
    Btn_Details->setGeometry(kWidth - 2 * 100 - 12 + 8, 100, 92, 26);
    connect(Btn_Details, &QPushButton::clicked, this, &TDlgBox_ErrMsgForm::Btn_DetailsClick);

    Btn_TechSupport = new QPushButton(QStringLiteral("&Support ..."), this);
    Btn_TechSupport->setToolTip(QStringLiteral("Get tech-support"));
    Btn_TechSupport->setStatusTip(QStringLiteral("Contact authors to get tech-support"));
    Btn_TechSupport->setGeometry(kWidth - 100 - 12 + 8, 100, 92, 26);
    OnTechSupport = [] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") +
                                       QString::fromLatin1(kSupportMail) +
                                       QStringLiteral("?subject=Quillmark%20error%20report")));
    };
    // The function is looked up at the click, so a handler assigned after construction replaces
    // the default, and an empty one makes the button do nothing.
    connect(Btn_TechSupport, &QPushButton::clicked, this, [this] {
        if (OnTechSupport) OnTechSupport();
    });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The buttons end at y = 126 and the memo starts at 134 with height 240 - 134 - 8 = 98, which
    // leaves a margin of 8 below it.
    Memo1->setGeometry(8, 134, kWidth - 16, DetailsHeight - 134 - 8);
    Memo1->setPlainText(MemoLines(error).join(QLatin1Char('\n')));

    // Needs Btn_Details and Memo1 to exist, and must precede the centring, which uses the height
    // set here.
    ShowDetails(details_);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, height() / 2));
}

void TDlgBox_ErrMsgForm::ShowDetails(bool on) {
    setFixedSize(kWidth, on ? DetailsHeight : PlainHeight);
    Btn_Details->setText(on ? QStringLiteral("&Less <<") : QStringLiteral("&More >>"));
    Memo1->setVisible(on);
}

void TDlgBox_ErrMsgForm::Btn_DetailsClick() {
    // Writes through the reference, so the caller's option changes at once, however the dialog is
    // closed later.
    details_ = !details_;
    ShowDetails(details_);
}
