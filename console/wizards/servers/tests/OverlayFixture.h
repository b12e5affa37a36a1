/*
 * Builds the common ground for the overlay tests: a display client with overlays put straight into
 * its tables, and standing replies for the queries the pages send. The constructor registers the
 * replies, after which OpenOn opens a client, sets its kind and size, fills in the overlays and
 * builds the sheet on the page asked for. The small readers then look either at the active page or
 * at the stored overlay data, so a test can compare what is shown with what is kept.
 */
#pragma once
// The display-client wizard opened on its overlay pages, with stored overlays, video modes,
// cameras and the server's overlay procedures answered.
#include "TSGroupWizardFixture.h"

#include <QComboBox>
#include <QPainter>

#include <string>
#include <vector>

// Holds the values as the text the attribute rows contain. Position and size are fractions of the
// target screen, and the cameras are ids joined by ";", with "0" for all of them. Both defaults
// apply when a test leaves out the last two fields.
struct StoredOverlay
{
    std::string name;
    std::string custom;
    std::string left, top, width, height;
    std::string cameras = "0";
    std::string border = "0";
};

// Every attribute a new overlay gets.
inline CDataTable FullOverlayDefaults()
{
    // Has the same eighteen attributes as the rows StoreOverlays writes. The border differs: a new
    // overlay starts with 1, a stored one with 0 unless the test sets it.
    return Table({"Attribute", "Value"},
                 {{"Name", ""}, {"Custom", "NO"}, {"Left", "0.000000"}, {"Top", "0.000000"}, {"Width", "1.000000"},
                  {"Height", "1.000000"}, {"Cameras", "0"}, {"InitialCamera", "0"}, {"Enabled", "1"}, {"Scale", "1"},
                  {"Crop", "0"}, {"Interactive", "0"}, {"CycleEnabled", "0"}, {"ShowFullCameraName", "0"},
                  {"CycleTime", "10"}, {"NameSize", "10"}, {"NamePosition", "0"}, {"BorderSize", "1"}});
}

// Overlays 21, 22, ... of display client groupId, as loaded.
inline void StoreOverlays(COverlayConfig& overlays, int64_t groupId, const std::vector<StoredOverlay>& stored)
{
    std::vector<std::vector<std::string>> owners;
    std::vector<std::vector<std::string>> rows;
    // The row key runs on across the overlays, so the second one starts at 19 after the eighteen
    // attributes of the first. It has to be unique because it becomes the key column.
    int64_t key = 1;
    for (size_t index = 0; index < stored.size(); ++index) {
        const std::string id = std::to_string(21 + index);
        owners.push_back({id, std::to_string(groupId)});
        const StoredOverlay& o = stored[index];
        for (const auto& [attribute, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Name", o.name}, {"Custom", o.custom}, {"Left", o.left}, {"Top", o.top}, {"Width", o.width},
                 {"Height", o.height}, {"Cameras", o.cameras}, {"InitialCamera", "0"}, {"Enabled", "1"},
                 {"Scale", "1"}, {"Crop", "0"}, {"Interactive", "0"}, {"CycleEnabled", "0"},
                 {"ShowFullCameraName", "0"}, {"CycleTime", "10"}, {"NameSize", "10"}, {"NamePosition", "0"},
                 {"BorderSize", o.border}})
            rows.push_back({std::to_string(key++), id, attribute, value});
    }
    overlays.Owners.Rows = Table({"OverlayId:int", "GroupId:int"}, owners);
    overlays.Owners.Rows.AddKeyColumn("OverlayId");
    // Accepting the changes makes these rows the stored state, so that they do not count as edits
    // of the test.
    overlays.Owners.Rows.AcceptChanges();
    CDataTable attributes = Table({"id:int", "OverlayId:int", "Attribute", "Value"}, rows);
    attributes.AddKeyColumn("id");
    attributes.AcceptChanges();
    // Assigns just the table part of Attributes; what its own class adds to that is not replaced.
    static_cast<CDataTable&>(overlays.Attributes) = attributes;
    overlays.OwnerId = groupId;
}

// The four quadrants as a predefined layout stores them.
inline std::vector<StoredOverlay> Quadrants(const char* custom = "NO")
{
    // The custom flag applies to A alone, and the other three remain predefined. Each quadrant is
    // half the width and height, so on 1024x768 it measures 512 by 384 pixels.
    return {{"A", custom, "0.000000", "0.000000", "0.500000", "0.500000"},
            {"B", "NO", "0.500000", "0.000000", "0.500000", "0.500000"},
            {"C", "NO", "0.000000", "0.500000", "0.500000", "0.500000"},
            {"D", "NO", "0.500000", "0.500000", "0.500000", "0.500000"}};
}

// Cameras: group Hall (1) holds Cam1 (2) and Cam2 (3); Cam3 (4) is at the top.
class OverlayFixture : public TSGroupWizardFixture
{
protected:
    static constexpr unsigned kLayoutPage = 9;
    static constexpr unsigned kCamerasPage = 10;

    OverlayFixture()
    {
        // The column must exist before a client is opened from the model, because OpenOn sets a
        // target height on it.
        model.Rows.AddColumn("TargetHeight", 3);
        model.Rows.SetColumnDefaultInt64("TargetHeight", 768);
        model.Rows.AcceptChanges();
        transport.AnswerContaining("execute", "OverlayDefaults", ExecReply(FullOverlayDefaults()), -1);
        transport.AnswerContaining("SqlQuery", "TerminalCapabilities",
                                   RowsReply(Table({"mode", "depth", "monitors"},
                                                   {{"1024x768 60Hz 64K Colors", "16", ""},
                                                    {"1024x768 75Hz 64K Colors", "16", ""},
                                                    {"800x600 60Hz 64K Colors", "16", ""},
                                                    {"FullScreen 64K Colors", "16", ""}})),
                                   -1);
        // The tree and the names come from separate queries and belong together by CameraId, so a
        // camera added here needs a row in both replies.
        transport.AnswerContaining("SqlQuery", "FROM CameraTree JOIN Cameras",
                                   RowsReply(Table({"CameraId:int", "ParentId:int", "Type"},
                                                   {{"1", "0", "Group"}, {"2", "1", "Camera"}, {"3", "1", "Camera"},
                                                    {"4", "0", "Camera"}})),
                                   -1);
        transport.AnswerContaining("SqlQuery", "FROM Cameras WHERE Attribute = 'Name'",
                                   RowsReply(Table({"CameraId:int", "Value"},
                                                   {{"1", "Hall"}, {"2", "Cam1"}, {"3", "Cam2"}, {"4", "Cam3"}})),
                                   -1);
    }

    // Row 0 of the model as a client of the kind and size with the overlays, on the page given.
    void OpenOn(unsigned page, const std::vector<StoredOverlay>& overlays, const char* kind = "CAMERA", int width = 1024,
                int height = 768)
    {
        // Open has to come first, as it provides the data object that the next calls fill. The
        // sheet is built last, so it starts with the finished overlays and target size.
        Open(0);
        data->SetGroupType(kind);
        data->SetTargetWidth(width);
        data->SetTargetHeight(height);
        StoreOverlays(data->Overlays, data->GetId(), overlays);
        sheet = std::make_unique<CTSGroupWizard>(&server, data.get(), "Edit Display Client", nullptr, page);
    }

    void Choose(int id, const char* text)
    {
        auto* list = Control<QComboBox>(id);
        const int item = list->findText(text);
        // An unknown text gives -1 and fails here. The assertion leaves just this helper, and the
        // calling test goes on.
        ASSERT_GE(item, 0) << text;
        list->setCurrentIndex(item);
        // Setting the index from code does not emit activated in Qt, so it is sent by hand.
        // Processing the events lets queued handlers finish before the test looks at the page.
        emit list->activated(item);
        QCoreApplication::processEvents();
    }
    std::string Shown(int id) const { return Control<QComboBox>(id)->currentText().toStdString(); }
    std::string Field(int id) const { return Control<QLineEdit>(id)->text().toStdString(); }
    bool Enabled(int id) const { return Control<QWidget>(id)->isEnabled(); }
    std::string Attribute(int64_t index, const char* name) const
    {
        // Takes a position and not an id, and looks the id up first, so it also works for overlays
        // that have no stored id yet.
        return data->Overlays.GetAttribute(data->Overlays.GetOverlayId(index), name);
    }
    // The attribute of every overlay joined by ",".
    std::string Each(const char* name) const
    {
        std::string joined;
        for (int64_t index = 0; index < data->Overlays.GetOverlayCount(); ++index)
            joined += (index ? "," : "") + Attribute(index, name);
        return joined;
    }
};
