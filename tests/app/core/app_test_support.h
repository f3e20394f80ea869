// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the program's tests: a fresh folder per test, documents made
// through the library, and a main window started with scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>

#include "attachments_controller.h"
#include "editor_controller.h"
#include "find_controller.h"
#include "item_files.h"
#include "main_form.h"
#include "scripted_prompt_service.h"
#include "status_panel.h"

// A named part of the window (a pane, a bar, a panel, a menu), found the way
// a user's eye would: by what it is, not through a field of the window.
template <class T> T *W(QObject &form, const char *name) {
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, found) << name;
    return found;
}

// Runs a command as the user would: only once the idle pass has enabled it. A
// disabled command fails here instead of quietly doing nothing.
inline void TriggerEnabled(TMainForm &form, QAction *action) {
    ASSERT_NE(nullptr, action);
    form.IdleUpdate();
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    action->trigger();
}

// The same for a command by its identity.
inline void TriggerEnabled(TMainForm &form, const char *id) {
    SCOPED_TRACE(id);
    TriggerEnabled(form, form.Command(QString::fromLatin1(id)));
}

namespace qmapptest {

// What a reader without any key could make of a document file's bytes: the
// bytes themselves and every zlib or raw deflate stream that inflates at any
// offset (also one that breaks off later).
QByteArray Readable(const QByteArray &bytes);
// Whether text is in bytes as it is or as a plain index's text record
// scrambles it (every byte XORed with one key).
bool Holds(const QByteArray &bytes, const QByteArray &text);
// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString &path);

// Points TMPDIR, where the program's temporary files go, at a folder of the
// test's for the scope's lifetime.
class TScopedTmpDir {
  public:
    explicit TScopedTmpDir(const QString &dir)
        : dir_(dir), had_(qEnvironmentVariableIsSet("TMPDIR")), old_(qgetenv("TMPDIR")) {
        QDir().mkpath(dir);
        qputenv("TMPDIR", QFile::encodeName(dir));
    }
    ~TScopedTmpDir() {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }
    TScopedTmpDir(const TScopedTmpDir &) = delete;
    TScopedTmpDir &operator=(const TScopedTmpDir &) = delete;
    bool Empty() const {
        return QDir(dir_)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
            .isEmpty();
    }

  private:
    QString dir_;
    bool had_;
    QByteArray old_;
};

// Stops a long library call as the user does once its progress dialog shows:
// Esc on the dialog, or a click on its Cancel button. -> whether the dialog
// was shown; held tells whether it still stood right after the stop (it must
// stay until the call has ended).
enum class TStopBy { Esc, CancelClick };
bool StopLongCall(QWidget &window, TStopBy how, bool &held);

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString &name) const { return dir_.filePath(name); }
    QString ConfigPath() const { return Path(QStringLiteral("Quillmark.ini")); }

    static void WriteFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }

    // A saved document at path with the item folders given (below
    // "\Organizer\data\"), written through the library.
    static void MakeDocument(TQBX_DllWrapper &dll, const QString &path,
                             std::initializer_list<const char *> folders = {},
                             const char *password = nullptr) {
        QFile::remove(path);
        WriteFile(path, QByteArray());
        QBX_DOC doc = dll.qbx_open(path.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, doc) << dll.LastError().Msg;
        ASSERT_NE(nullptr, dll.qbx_get_folder(doc, "\\Organizer\\", 1));
        ASSERT_NE(nullptr, dll.qbx_get_folder(doc, "\\Organizer\\data\\", 1));
        for (const char *f : folders) {
            ASSERT_NE(nullptr,
                      dll.qbx_get_folder(doc, (std::string("\\Organizer\\data\\") + f).c_str(), 1));
        }
        if (password) {
            ASSERT_TRUE(dll.qbx_set_passwd(doc, password));
        }
        ASSERT_TRUE(dll.qbx_save(doc)) << dll.LastError().Msg;
        ASSERT_TRUE(dll.qbx_close(doc));
    }

    TStartupOptions Options(QStringList args = {}) {
        TStartupOptions o;
        o.LibraryPath = QM_TEST_LIBQBX;
        o.ProgramDir = dir_.path();
        o.ConfigPath = ConfigPath();
        o.Arguments = args;
        o.Prompt = prompt_;
        o.OpenUrl = [this](const QUrl &url) {
            opened_.append(url);
            return true;
        };
        return o;
    }

    // A window that is not on its first start (no question asked).
    std::unique_ptr<TMainForm> StartSecondTime(QStringList args = {}) {
        WriteFile(ConfigPath(), "MainForm.StartCount\t\t=1");
        return std::make_unique<TMainForm>(Options(args));
    }

    QTemporaryDir dir_;
    std::shared_ptr<TScriptedPromptService> prompt_ = std::make_shared<TScriptedPromptService>();
    QList<QUrl> opened_;
};

} // namespace qmapptest
