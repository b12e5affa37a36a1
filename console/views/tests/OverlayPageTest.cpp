// The overlay page: one overlay's attributes, positions in pixels of its display client.
#include "NodePageFixture.h"

#include "OverlayViewPage.h"
#include "TreeIds.h"

namespace {

// Opens the overlay page on one scripted overlay at a time. Show() may be called repeatedly in a
// test, and the page then has to follow to the new id.
class OverlayPageTest : public NodePageTest
{
protected:
    // Scripts the overlay as one row per attribute and opens it. The owner is a ready answer
    // holding the size of the display client, or NoRows() for an overlay without one. Empty
    // attributes give an answer with columns but no rows, as for a deleted overlay.
    void Show(int64_t id, const std::vector<std::pair<std::string, std::string>>& attributes, const std::string& owner)
    {
        std::vector<Row> stored;
        for (const auto& [attribute, value] : attributes)
            stored.push_back({{"OverlayId", std::to_string(id)}, {"Attribute", attribute}, {"Value", value}});
        transport->AnswerContaining("SqlQuery", "FROM Overlays WHERE",
                                    Rows(stored, {{"OverlayId", 3}, {"Attribute", 1}, {"Value", 1}}));
        transport->AnswerContaining("SqlQuery", "FROM OverlayOwner JOIN", owner);
        transport->AnswerContaining("SqlQuery", "FROM CameraTree JOIN",
                                    Rows({{{"CameraId", "2"}, {"Value", "Door"}}, {{"CameraId", "3"}, {"Value", "Yard"}}},
                                         {{"CameraId", 3}, {"Value", 1}}));
        // Cleared first because Show() can run several times against the same server. Cameras 2
        // and 3 both hang directly under parent 0.
        server.CameraTree.Clear();
        server.CameraTree.Build(Table({{{"ParentId", "0"}, {"CameraId", "2"}}, {{"ParentId", "0"}, {"CameraId", "3"}}},
                                      {{"ParentId", 3}, {"CameraId", 3}}),
                                "ParentId", "CameraId");
        Attach(overlay, KIND_OVERLAY, 0, id);
        overlay.EnterTab(0, &server, &node);
        overlay.RefreshTab(0, &server, &node);
        overlay.FillTab(&server, &node);
    }
    void TearDown() override
    {
        // The tab is left while the view and the server of the base fixture are still there.
        overlay.SelectTab(-1, &server, &node);
        NodePageTest::TearDown();
    }

    OverlayViewPage overlay;
};

TEST_F(OverlayPageTest, AGridOverlayShowsPixelsOfItsClientAndTheOptionTexts)
{
    // Positions are fractions of the client's 1024 by 768: a Left or Width of 0.5 is 512 pixels
    // and a Height of 0.25 is 192. Interactive holds "x", which is not a number, to cover an
    // option value that cannot be read.
    Show(30,
         {{"Name", "North"}, {"Custom", "NO"}, {"Left", "0.5"}, {"Top", "0"}, {"Width", "0.5"}, {"Height", "0.25"},
          {"Cameras", "3;2"}, {"InitialCamera", "2"}, {"Enabled", "0"}, {"Scale", "1"}, {"Crop", "0"},
          {"Interactive", "x"}, {"NameSize", "18"}, {"NamePosition", "1"}, {"BorderSize", "0"},
          {"ShowFullCameraName", "1"}, {"CycleEnabled", "0"}, {"CycleTime", "15"}},
         Rows({{{"TargetWidth", "1024"}, {"TargetHeight", "768"}}}, {{"TargetWidth", 3}, {"TargetHeight", 3}}));
    ExpectGolden("views", "overlay-grid", DumpList(view.GetMainList()));
    EXPECT_EQ(view.GetTabs().count(), 1);
}

TEST_F(OverlayPageTest, ACustomOrUnownedOverlayShowsItsPositionsAsStoredAndUnknownOptionsAsNumbers)
{
    // Both passes expect the same list: a custom overlay is shown as stored, and one that is not
    // custom has no owner whose size could scale it.
    for (const char* custom : {"YES", "NO"}) {
        Show(31,
             {{"Name", "Gate"}, {"Custom", custom}, {"Left", "640"}, {"Width", "0.5"}, {"Cameras", ""},
              {"NameSize", "9"}, {"BorderSize", "3"}},
             NoRows());
        const std::vector<std::string> values = Column(1);
        // Attributes that were not stored, such as Top, get no row. An empty camera list reads
        // "All Cameras", NameSize 9 has no text and stays a number, and BorderSize 3 does have
        // one.
        EXPECT_EQ(values, (std::vector<std::string>{"", "Gate", "640", "0.5", "All Cameras", "9", "Thick"})) << custom;
    }
    // The page follows the node shown; a vanished overlay lists nothing.
    Show(32, {}, NoRows());
    EXPECT_TRUE(Column(0).empty());
    // The last query has to name 32, which shows that the page asked for the new id and did not
    // keep 31.
    const auto calls = Filtered(transport->Calls(), {"SqlQuery"});
    EXPECT_NE(calls.back().find("WHERE OverlayId = 32"), std::string::npos) << calls.back();
}

} // namespace
