// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TAboutController: the Help menu's commands — the user's guide, the mail
// and web commands and the about box.
#pragma once

#include "feature_controller.h"

class QUrl;

class TAboutController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TAboutController(TWindowHost &host, QObject *parent = nullptr);

    void Menu_AboutClick();
    void Menu_UsersGuideClick();
    void Menu_EmailSupportClick();
    void Menu_FeedbackClick();
    void Menu_RecommendClick();
    void Menu_MailingListClick();
    void Menu_WebsiteClick();
    void Menu_CheckVersionClick();

    // Opens url with the desktop's handler; says where it leads when there is none.
    void OpenLink(const QUrl &url);

  signals:
    // The guide at path, for the web browser pane (or the default browser).
    void UsersGuideRequested(const QString &path);
};
