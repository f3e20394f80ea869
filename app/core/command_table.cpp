// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_table.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <cassert>

#include "frame_logic.h"

namespace {

// With an empty hint the action keeps Qt's own tool tip, which is made from its caption. Otherwise
// one hint text supplies both the short tool tip and the longer status line.
void SetHint(QAction *a, const QString &hint) {
    if (hint.isEmpty()) return;
    a->setToolTip(FrameLogic::ShortHint(hint));
    a->setStatusTip(FrameLogic::LongHint(hint));
}

} // namespace

// owner_ becomes the parent of the actions made here, so Qt deletes them with it; the table only
// points to them.
TCommandTable::TCommandTable(QObject *owner, TCommandGuard guard)
    : owner_(owner), guard_(std::move(guard)) {}

TCommand *TCommandTable::find(const QString &id) {
    for (TCommand &c : commands_)
        if (c.Id == id) return &c;
    return nullptr;
}

const TCommand *TCommandTable::Find(const QString &id) const {
    for (const TCommand &c : commands_)
        if (c.Id == id) return &c;
    return nullptr;
}

// Declares a command, which stays disabled until Bind() gives it a handler. Without a handler the
// action can already be placed in menus and bound later.
QAction *TCommandTable::Add(const QString &id, const QString &caption, const QKeySequence &key,
                            const QString &hint, TEnableRule rule, std::function<void()> handler) {
    assert(!find(id) && "a command is declared once");
    auto *a = new QAction(caption, owner_);
    a->setObjectName(id);
    SetHint(a, hint);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setEnabled(false); // until its handler is bound
    TCommand c;
    c.Id = id;
    c.Action = a;
    c.Rule = std::move(rule);
    commands_.push_back(std::move(c));
    // Bind() looks the command up by id, so it must already be in commands_.
    if (handler) Bind(id, std::move(handler));
    return a;
}

// Wraps the handler in the guard, so that menu item, shortcut and button all run it the same way.
// An empty Run is required, as a second connection would run the command twice per click.
void TCommandTable::Bind(const QString &id, std::function<void()> handler) {
    TCommand *c = find(id);
    assert(c && !c->Run && handler && "bind a declared command once");
    c->Run = [guard = guard_, handler = std::move(handler)] { guard(handler); };
    QObject::connect(c->Action, &QAction::triggered, owner_, c->Run);
    // The button may have been added before the handler; AddButton() connects it in the opposite
    // order.
    if (c->Button) QObject::connect(c->Button, &QAction::triggered, owner_, c->Run);
    c->Built = true;
    // Usable at once; the next idle pass applies the rule.
    c->Action->setEnabled(true);
    if (c->Button) c->Button->setEnabled(true);
}

// For a command that has no handler of its own, such as a submenu. Only the flag changes here; the
// action is enabled by the next Refresh().
void TCommandTable::MarkBuilt(const QString &id) {
    TCommand *c = find(id);
    assert(c);
    c->Built = true;
}

QAction *TCommandTable::AddButton(const QString &id, const QIcon &glyph, const QString &caption,
                                  const QString &hint, TEnableRule buttonRule) {
    TCommand *c = find(id);
    // A command built without a handler (a submenu) has nothing for a button to run.
    assert(c && !c->Button && (c->Run || !c->Built) && "one button for a command with a handler");
    auto *b = new QAction(glyph, caption, owner_);
    b->setObjectName(id + QStringLiteral("#button"));
    SetHint(b, hint);
    b->setEnabled(c->Built);
    if (c->Run) QObject::connect(b, &QAction::triggered, owner_, c->Run);
    c->Button = b;
    c->ButtonRule = std::move(buttonRule);
    return b;
}

// The command's own action carries the picture, so there is no second action and Button() gives
// null for it. It has no shortcut.
QAction *TCommandTable::AddButtonCommand(const QString &id, const QIcon &glyph,
                                         const QString &caption, const QString &hint,
                                         TEnableRule rule, std::function<void()> handler) {
    QAction *a = Add(id, caption, {}, hint, std::move(rule), std::move(handler));
    a->setIcon(glyph);
    return a;
}

void TCommandTable::Localize(QWidget *widget, const QString &place, const QStringList &ids) {
    for (const QString &id : ids) {
        TCommand *c = find(id);
        assert(c);
        c->Place = place;
        // The shortcut now works only while the focus is in the widget or its children, and for
        // that the action must be added to the widget. The same key can so serve different
        // commands in different places.
        c->Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        widget->addAction(c->Action);
    }
}

void TCommandTable::Place(QMenu *menu, std::initializer_list<const char *> ids) const {
    for (const char *id : ids) {
        // A null pointer in the list stands for a separator.
        if (!id) {
            menu->addSeparator();
            continue;
        }
        QAction *a = Action(QString::fromLatin1(id));
        assert(a && "place a declared command");
        menu->addAction(a);
    }
}

QAction *TCommandTable::Action(const QString &id) const {
    const TCommand *c = Find(id);
    return c ? c->Action : nullptr;
}

QAction *TCommandTable::Button(const QString &id) const {
    const TCommand *c = Find(id);
    return c ? c->Button : nullptr;
}

// Meant to run repeatedly, as rules are evaluated afresh on each call. For a command that isn't
// built the && skips the rule, so rules run only for built ones.
void TCommandTable::Refresh() {
    for (const TCommand &c : commands_) {
        c.Action->setEnabled(c.Built && (!c.Rule || c.Rule()));
        if (c.Button) {
            // A button's own rule replaces the command's and is not combined with it. With neither
            // set, the button is enabled as soon as the command is built.
            const TEnableRule &rule = c.ButtonRule ? c.ButtonRule : c.Rule;
            c.Button->setEnabled(c.Built && (!rule || rule()));
        }
    }
}
