#pragma once
// One `ScheduledEvents` row as the console edits it: an action on one object with its timetable.
// Each kind knows which event types it offers and writes the procedure, parameters or SQL that
// the server's scheduler runs for them.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CDataTable;
class CScheduledEventData;

// The events a list owns.
using CScheduledEventDataArray = std::vector<std::unique_ptr<CScheduledEventData>>;
// Events borrowed from a list that owns them (templates of one category).
using CScheduledEventList = std::vector<CScheduledEventData*>;

// Node kinds of the objects events belong to.
constexpr int kEventNodeTerminal = 4;
constexpr int kEventNodeTerminalGroup = 2;
constexpr int kEventNodeTerminalServer = 16;
constexpr int kEventNodeUser = 8192;
constexpr int kEventNodeUserGroup = 4096;
constexpr int kEventNodeServer = -1;

class CScheduledEventData
{
public:
    // A new event: weekly without days, dated now, at the current hour.
    CScheduledEventData();
    virtual ~CScheduledEventData() = default;

    virtual void WriteRow(CDataTable& table, int64_t row) const;
    virtual void ReadRow(const CDataTable& table, int64_t row);
    virtual std::unique_ptr<CScheduledEventData> Clone() const { return nullptr; }
    virtual int GetScheduleKind() const { return 2; }
    // Runs the timetable editor on this event; 1 for OK.
    virtual int Edit(const CScheduledEventList& templates);
    virtual void CopyFrom(const CScheduledEventData& other) { *this = other; }

    std::string DisplayName;
    std::string EventType;
    int32_t Repeating = 1;
    int64_t Date = 0;
    int64_t EventTime = 0;
    uint8_t Days = 0;
    int32_t Interval = 0;
    int64_t ObjectId = -1;
    std::string ObjectType;
    int32_t NodeKind = 0;

protected:
    CScheduledEventData(const CScheduledEventData&) = default;
    CScheduledEventData& operator=(const CScheduledEventData&) = default;
    // A template appended to the list with this object's identity.
    template <class T>
    static void AddTemplate(CScheduledEventDataArray& list, const char* name, const char* type,
                            const std::string& objectType, int64_t objectId, int nodeKind)
    {
        auto event = std::make_unique<T>();
        event->DisplayName = name;
        event->EventType = type;
        event->ObjectType = objectType;
        event->ObjectId = objectId;
        event->NodeKind = nodeKind;
        list.push_back(std::move(event));
    }
};

// A procedure's parameter: a 64-bit integer or a text.
struct CEventParameter
{
    std::string name;
    std::variant<int64_t, std::string> value;
};

// StoredProcedure and its one-row parameter table in StoredProcedureParams.
void WriteEventProcedure(CDataTable& table, int64_t row, const std::string& procedure,
                         const std::vector<CEventParameter>& parameters);
// SqlQuery: UPDATE of the object's "Disabled" attribute in its table.
void WriteEventDisable(CDataTable& table, int64_t row, const std::string& objectTable, const std::string& idColumn,
                       int64_t id, const char* value);
