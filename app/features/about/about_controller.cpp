// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Help menu: its commands with their rules, the user's guide, the mail
// and web commands and the about box.
#include "about_controller.h"

#include <QUrl>
#include <QUrlQuery>

#include "about_box.h"
#include "app_icons.h"
#include "app_info.h"
#include "app_paths.h"

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
TAboutController::TAboutController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    auto always = [] { return true; };
    // Builds an enabling rule for a command that needs a file. The search runs whenever the rule
    // is called, so the answer follows the files on disk. The rule keeps only the pointer to the
    // name, which must therefore outlive the table, as the string literals passed below do.
    auto programFile = [this](const char *name) {
        return [this, name] {
            return !AppPaths::FindProgramFile(Host.ProgramDir(), QString::fromLatin1(name))
                        .isEmpty();
        };
    };
    TCommandTable &t = commands_;
    t.Add("Menu_UsersGuide", "User's guide", QKeySequence("F1"), {}, programFile("Quillmark.html"),
          [this] { Menu_UsersGuideClick(); });
    t.Add("Menu_RevisionHistory", "Revision history", {}, {}, programFile("RevisionHistory.html"))
        ->setVisible(false);
    t.Add("Menu_EmailSupport", "E-mail to support ...", {}, {}, always,
          [this] { Menu_EmailSupportClick(); });
    t.Add("Menu_Feedback", "Program feedback ...", {}, {}, always,
          [this] { Menu_FeedbackClick(); });
    t.Add("Menu_Recommend", "Recommend to friends ...", {}, {}, always,
          [this] { Menu_RecommendClick(); });
    t.Add("Menu_MailingList", "Join mailing list ...", {}, {}, always,
          [this] { Menu_MailingListClick(); });
    t.Add("Menu_Website", "Visit our website ...", {}, {}, always, [this] { Menu_WebsiteClick(); });
    t.Add("Menu_CheckVersion", "Check for new version ...", {}, {}, always,
          [this] { Menu_CheckVersionClick(); });
    t.Add("Menu_About", "About ...", {}, {}, always, [this] { Menu_AboutClick(); });
    t.AddButton("Menu_About", AppIcons::ToolIcon("about"), "About", "About|About Quillmark", {});
}

// The box lives on the stack and its callbacks hold this controller, so they are set before
// ExecDialog and are gone when it returns. If the acknowledgements file is not found, the path is
// empty and the box opens without that text.
void TAboutController::Menu_AboutClick() {
    TDlgBox_About box(Host.Window(), AppPaths::FindProgramFile(
                                         Host.ProgramDir(), QStringLiteral("acknowledgment.txt")));
    box.OnWebSite = [this] { Guarded([this] { Menu_WebsiteClick(); }); };
    box.OnEmail = [this] { Guarded([this] { Menu_EmailSupportClick(); }); };
    box.OnOpenLink = [this](const QString &url) { OpenLink(QUrl(url)); };
    Prompt().ExecDialog(box, QStringLiteral("TDlgBox_About"));
}

// The file is looked up again, because it may have gone since the menu rule last ran; then nothing
// is emitted.
void TAboutController::Menu_UsersGuideClick() {
    QString guide = AppPaths::FindProgramFile(Host.ProgramDir(), QStringLiteral("Quillmark.html"));
    if (!guide.isEmpty()) emit UsersGuideRequested(guide);
}

namespace {

// Builds a mailto URL. An empty "to" is allowed and leaves the recipient to the user: the subject
// "Hi" alone gives "mailto:?subject=Hi". An empty body adds no body item at all.
QUrl Mail(const QString &to, const QString &subject, const QString &body = QString()) {
    QUrl url(QStringLiteral("mailto:") + to);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), subject);
    if (!body.isEmpty()) q.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(q);
    return url;
}

QString Product() {
    return QString::fromLatin1(kProductName) + u' ' + QString::fromLatin1(kVersionText);
}

// The two parts are joined as they are, so path is either empty, for the site itself, or starts
// with its own slash. It may carry a query, as Menu_CheckVersionClick does.
QUrl Page(const char *path) {
    return QUrl(QString::fromLatin1(kWebSite) + QString::fromLatin1(path));
}

} // namespace

void TAboutController::OpenLink(const QUrl &url) {
    if (Host.OpenUrl(url)) return;
    // Nothing on this desktop handles the link: the user gets the address to copy.
    const bool mail = url.scheme() == QStringLiteral("mailto");
    // For a mail link only the address is shown: "mailto:a?subject=b" gives "a". The mail from
    // Menu_RecommendClick has no recipient, so its path is empty and the whole URL is shown
    // instead.
    const QString address = mail && !url.path().isEmpty() ? url.path() : url.toString();
    // Both placeholders are filled by one arg call, so percent codes in the address, such as %20,
    // are not taken for placeholders.
    Prompt().Message(
        QStringLiteral("No program is set up to open this %1. The address is:\n\n%2")
            .arg(mail ? QStringLiteral("mail link") : QStringLiteral("web link"), address),
        TMsgIcon::Information);
}

void TAboutController::Menu_EmailSupportClick() {
    OpenLink(Mail(QString::fromLatin1(kSupportMail), Product() + QStringLiteral(" support")));
}

void TAboutController::Menu_FeedbackClick() {
    OpenLink(Mail(QString::fromLatin1(kSupportMail), Product() + QStringLiteral(" feedback")));
}

void TAboutController::Menu_RecommendClick() {
    OpenLink(Mail(QString(), QStringLiteral("Have a look at Quillmark"),
                  QStringLiteral("Quillmark keeps notes, files and links in one document: ") +
                      QString::fromLatin1(kWebSite)));
}

void TAboutController::Menu_MailingListClick() {
    OpenLink(Page("/mailing-list"));
}

void TAboutController::Menu_WebsiteClick() {
    OpenLink(Page(""));
}

void TAboutController::Menu_CheckVersionClick() {
    OpenLink(Page("/download?version=1.51"));
}
