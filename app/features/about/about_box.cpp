// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_box.h"

#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include "app_icons.h"
#include "app_info.h"
#include "my_tools.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);

// Palette and font are copied, changed and set back, so the label keeps its other colours and its
// font family and size.
void StyleLink(QLabel *label, bool hot) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, hot ? kMaroon : kNavy);
    label->setPalette(pal);
    QFont f = label->font();
    f.setBold(hot);
    f.setUnderline(hot);
    label->setFont(f);
}

} // namespace

TDlgBox_About::TDlgBox_About(QWidget *owner, const QString &ackFile) : QDialog(owner) {
    setWindowTitle(QStringLiteral("About Quillmark"));
    // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back the
    // title alone, so the box is left by its Close button or the Escape key.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(298, 301);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(8, 8, 281, 153);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setPixmap(AppIcons::ProgramIcon().pixmap(32, 32));
    ProgramIcon->setGeometry(24, 24, 32, 32);

    ProductName = new QLabel(QString::fromLatin1(kProductName), Panel1);
    ProductName->move(88, 16);
    Label_Version =
        new QLabel(QStringLiteral("Version ") + QString::fromLatin1(kVersionText), Panel1);
    Label_Version->move(88, 32);
    Label_WebSite = new QLabel(QString::fromLatin1(kWebSite), Panel1);
    Label_WebSite->move(88, 48);
    Label_Email = new QLabel(QString::fromLatin1(kSupportMail), Panel1);
    Label_Email->move(88, 64);
    // These two labels act as links. The event filter brings their mouse releases to eventFilter,
    // and adjustSize fits each label to its text, because UpdateLinkHover measures the pointer
    // against the label's width and height.
    for (QLabel *l : {Label_WebSite, Label_Email}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        StyleLink(l, false);
        l->adjustSize();
    }

    Panel_AckBack = new QFrame(this);
    Panel_AckBack->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel_AckBack->setGeometry(8, 168, 281, 89);
    // The frame paints itself in the text view's background colour, so the 8 pixel border round
    // the browser looks like part of it: 8 + 265 + 8 = 281 across and 8 + 73 + 8 = 89 down.
    Panel_AckBack->setAutoFillBackground(true);
    Panel_AckBack->setBackgroundRole(QPalette::Base);

    RxRichEdit1 = new QTextBrowser(Panel_AckBack);
    RxRichEdit1->setGeometry(8, 8, 265, 73);
    RxRichEdit1->setFrameStyle(QFrame::NoFrame);
    RxRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RxRichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    // With both switched off the browser does not follow a clicked link itself. It still emits
    // anchorClicked, and RxRichEdit1URLClick decides what happens.
    RxRichEdit1->setOpenLinks(false);
    RxRichEdit1->setOpenExternalLinks(false);
    QFont font(QStringLiteral("Verdana"), 9);
    RxRichEdit1->document()->setDefaultFont(font);
    QPalette pal = RxRichEdit1->palette();
    pal.setColor(QPalette::Text, Qt::black);
    RxRichEdit1->setPalette(pal);
    RxRichEdit1->clear();
    // With no file name, or a file that cannot be opened, the view stays empty and no message
    // appears.
    if (!ackFile.isEmpty()) {
        QFile f(ackFile);
        if (f.open(QIODevice::ReadOnly))
            RxRichEdit1->setHtml(LinkedHtml(QString::fromUtf8(f.readAll())));
    }
    connect(RxRichEdit1, &QTextBrowser::anchorClicked, this, &TDlgBox_About::RxRichEdit1URLClick);

    OKButton = new QPushButton(QStringLiteral("&Close"), this);
    OKButton->setGeometry(215, 268, 75, 22);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Hover is polled from the pointer's screen position. The timer is a child of the dialog, so
    // the polling ends with it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { UpdateLinkHover(QCursor::pos()); });
    Timer1->start();

    // Without an owner there is no window to be placed over, so the box is centred on the primary
    // screen. With the centre at (960, 540) the 298 x 301 box moves to (811, 390).
    if (!owner)
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

QString TDlgBox_About::LinkedHtml(const QString &plain) {
    // A link starts with one of the link prefixes (or "www.") and runs to the
    // next blank; closing punctuation at its end stays text.
    static const QRegularExpression re(
        QStringLiteral("(?i)\\b(?:(?:https?|ftp|file|telnet|gopher|news|wais)://|mailto:|www\\.)"
                       "[^\\s<>\"]*[^\\s<>\"'.,;:!?)\\]]"));
    // The pre element keeps the line breaks and runs of blanks of the plain text, which HTML would
    // otherwise fold together.
    QString html = QStringLiteral("<pre style=\"font-family:Verdana; white-space:pre\">");
    int at = 0;
    // "at" is the end of the last link. Each round escapes the text from there to the next match,
    // then adds the match as an anchor. For "to mailto:x, now" the pieces are "to ", the link
    // "mailto:x" and ", now".
    for (QRegularExpressionMatchIterator it = re.globalMatch(plain); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        html += plain.mid(at, m.capturedStart() - at).toHtmlEscaped();
        QString link = m.captured();
        // The link is escaped in the attribute too, so an ampersand in it reaches the HTML parser
        // as an entity and comes back unchanged in the clicked URL.
        html += QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") +
                link.toHtmlEscaped() + QStringLiteral("</a>");
        at = m.capturedEnd();
    }
    // The text after the last link; without any match "at" is still 0 and the whole text passes
    // through here.
    html += plain.mid(at).toHtmlEscaped();
    html += QStringLiteral("</pre>");
    return html;
}

// Both labels are restyled on every pass, so a label the pointer has left goes back to navy
// without a leave event.
void TDlgBox_About::UpdateLinkHover(const QPoint &globalPos) {
    for (QLabel *l : {Label_WebSite, Label_Email}) {
        QPoint p = l->mapFromGlobal(globalPos);
        // The edges count as inside.
        bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= l->width() && p.y() <= l->height();
        StyleLink(l, inside);
    }
}

// A left button release on a link label runs its callback and is consumed. When that callback is
// not set, the event takes the normal path through QDialog.
bool TDlgBox_About::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Label_WebSite && OnWebSite) {
            OnWebSite();
            return true;
        }
        if (watched == Label_Email && OnEmail) {
            OnEmail();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A link that NormalizeLink turns down is dropped without a message; otherwise the string as it
// stands after that call goes to OnOpenLink, if one is set.
void TDlgBox_About::RxRichEdit1URLClick(const QUrl &url) {
    std::string link = url.toString().toStdString();
    if (!MyTools::NormalizeLink(link)) return;
    if (OnOpenLink) OnOpenLink(QString::fromStdString(link));
}
