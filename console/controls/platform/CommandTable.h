#pragma once
// The console's commands, one QAction each (objectName the command id), with a handler and a
// state function. The state function runs whenever a menu opens and again before the handler; a
// command it disables does not run.
#include <QAction>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CCommandState
{
    CCommandState(bool enabled_ = true, bool checked_ = false, std::string text_ = {})
        : enabled(enabled_), checked(checked_), text(std::move(text_))
    {
    }
    bool enabled;
    bool checked;
    // The menu text; empty leaves it as it is.
    std::string text;
};

class QMenu;

class CCommandTable : public QObject
{
public:
    using Handler = std::function<void()>;
    using StateFunction = std::function<CCommandState()>;

    // Replaces a command of the same id.
    QAction* Add(int id, const std::string& text, Handler handler, StateFunction state = {});
    QAction* Find(int id) const;
    // Sets the state of every command of the menu when it opens.
    void Watch(QMenu& menu);
    // The commands of the ids that exist, in order; 0 is a separator, kept only between entries.
    void AddToMenu(QMenu& menu, const std::vector<int>& ids) const;
    void UpdateStates();
    // True when the command ran.
    bool Run(int id);

private:
    struct Command
    {
        std::unique_ptr<QAction> action;
        Handler handler;
        StateFunction state;
    };
    void Update(Command& command);
    std::map<int, Command> m_commands;
};
