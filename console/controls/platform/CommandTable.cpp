/*
 * Maps command ids to actions the table owns, and routes a triggered action back through Run by
 * its id. Update copies the result of a state function into the action; Run calls it just before
 * the enabled test, so a stale menu cannot start a disabled command.
 */
#include "CommandTable.h"

#include "QtText.h"

#include <QMenu>

QAction* CCommandTable::Add(int id, const std::string& text, Handler handler, StateFunction state)
{
    auto action = std::make_unique<QAction>(ToQ(text));
    action->setObjectName(QString::number(id));
    connect(action.get(), &QAction::triggered, this, [this, id] { Run(id); });
    Command& command = m_commands[id];
    // Replacing an id destroys its earlier QAction, which also leaves the menus it was in, so
    // pointers from earlier Add or Find calls become invalid.
    command = Command{std::move(action), std::move(handler), std::move(state)};
    return command.action.get();
}

QAction* CCommandTable::Find(int id) const
{
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second.action.get();
}

void CCommandTable::Watch(QMenu& menu) { connect(&menu, &QMenu::aboutToShow, this, [this] { UpdateStates(); }); }

void CCommandTable::AddToMenu(QMenu& menu, const std::vector<int>& ids) const
{
    bool separator = false;
    for (int id : ids) {
        if (id == 0) {
            // A separator is only noted here and drawn before the next command found. In an empty
            // menu the ids 0, 5, 0, 0, 7, 0 give 5, separator, 7.
            separator = !menu.actions().isEmpty();
        } else if (QAction* action = Find(id)) {
            if (separator) menu.addSeparator();
            separator = false;
            menu.addAction(action);
        }
    }
}

void CCommandTable::UpdateStates()
{
    for (auto& [id, command] : m_commands) Update(command);
}

void CCommandTable::Update(Command& command)
{
    if (!command.state) return;
    const CCommandState state = command.state();
    command.action->setEnabled(state.enabled);
    // Once checkable, an action stays so, and its mark can be switched off and on. This comes
    // before setChecked because a mark needs a checkable action.
    command.action->setCheckable(state.checked || command.action->isCheckable());
    command.action->setChecked(state.checked);
    if (!state.text.empty()) command.action->setText(ToQ(state.text));
}

bool CCommandTable::Run(int id)
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    // Qt toggles a checkable action before it reports the trigger; a state function sets the mark
    // back to the real state here.
    Update(it->second);
    if (!it->second.action->isEnabled() || !it->second.handler) return false;
    it->second.handler();
    return true;
}
