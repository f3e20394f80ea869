// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TCommandTable: the commands of one part of the window. A command is one
// QAction (caption, key, glyph, hint) that its menu entry and its key use, and
// its enable rule and its handler, written once next to it. A toolbar button
// that the idle pass enables by a rule of its own is a second action of the
// same command, with that rule beside the command's. A command without a
// handler is declared but not built yet: it stays disabled whatever its rule
// says.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QIcon;
class QMenu;
class QObject;
class QWidget;

using TEnableRule = std::function<bool()>;
using TCommandGuard = std::function<void(const std::function<void()> &)>;

struct TCommand {
    QString Id;                               // unique in the window: "Menu_NewDoc", "Btn_Delete"
    QAction *Action = nullptr;                // the menu entry and the key
    TEnableRule Rule;                         // null: enabled once built
    QAction *Button = nullptr;                // a toolbar button with its own rule, or null
    TEnableRule ButtonRule;                   // the button's rule (null: the command's)
    QString Place = QStringLiteral("window"); // where its key acts
    bool Built = false;                       // a handler is bound
    std::function<void()> Run;                // the handler under the guard, once bound
};

class TCommandTable {
  public:
    // owner parents the actions; guard runs every handler (shows what it raises).
    TCommandTable(QObject *owner, TCommandGuard guard);

    // Declares a command with its enable rule; with a handler it is built at
    // once. The hint is "short|long".
    QAction *Add(const QString &id, const QString &caption, const QKeySequence &key = {},
                 const QString &hint = {}, TEnableRule rule = {},
                 std::function<void()> handler = {});
    // Binds the handler of a command declared without one (a handler that
    // needs the command's action): the command is built from now on.
    void Bind(const QString &id, std::function<void()> handler);
    // Marks a command built whose work is done elsewhere (a submenu's popup).
    void MarkBuilt(const QString &id);
    // A toolbar button of command id with a glyph and a rule of its own; it
    // runs the command's handler.
    QAction *AddButton(const QString &id, const QIcon &glyph, const QString &caption,
                       const QString &hint, TEnableRule buttonRule);
    // A toolbar button that is a command of its own (no menu entry).
    QAction *AddButtonCommand(const QString &id, const QIcon &glyph, const QString &caption,
                              const QString &hint, TEnableRule rule,
                              std::function<void()> handler = {});
    // The keys of these commands act only while the focus is in widget.
    void Localize(QWidget *widget, const QString &place, const QStringList &ids);

    // Adds the actions of these commands to menu in order; a null id is a separator.
    void Place(QMenu *menu, std::initializer_list<const char *> ids) const;

    QAction *Action(const QString &id) const;
    QAction *Button(const QString &id) const;
    const TCommand *Find(const QString &id) const;
    const std::vector<TCommand> &Commands() const { return commands_; }

    // Applies every rule: an action is enabled when built and its rule holds.
    void Refresh();

  private:
    TCommand *find(const QString &id);

    QObject *owner_;
    TCommandGuard guard_;
    std::vector<TCommand> commands_;
};
