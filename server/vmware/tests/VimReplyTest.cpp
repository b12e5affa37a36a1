// Reply decoding cases the test vCenter never sends.
#include "VimReply.h"

#include <gtest/gtest.h>

namespace
{
// The body is pasted in as it is, so callers must pass well-formed XML with its text already
// escaped. The xsi prefix declared here is what the fault test uses for its type attribute.
std::string Envelope(const std::string& body)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" + body + "</s:Body></s:Envelope>";
}

// The version is fixed at 7 and the filter is named f, the name that DecodeUpdates maps to the
// wanted kind. The two must stay in step.
std::string Updates(const std::string& objectSets)
{
    return Envelope("<WaitForUpdatesExResponse><returnval><version>7</version><filterSet><filter type=\"PropertyFilter\">f"
                    "</filter>" + objectSets + "</filterSet></returnval></WaitForUpdatesExResponse>");
}

// Decodes in the client's two steps, first the envelope and response, then the update set. The
// version is written through the reference.
std::vector<VimUpdateRecord> DecodeUpdates(const std::string& body, int32_t kind, std::string& version)
{
    const VimReply reply = DecodeVimReply(body, "WaitForUpdatesEx");
    return DecodeUpdateSet(reply.response, {{"f", kind}}, version);
}
}

TEST(VimReplyTest, MalformedRepliesFailWithAClearText)
{
    struct Case
    {
        std::string body, text;
    };
    // The cases go from the outside in: XML, envelope, response element, then the contents of the
    // update set. The one with a DOCTYPE would be well-formed XML by the standard, yet it must be
    // refused, so that entities declared in a reply are never expanded.
    const std::vector<Case> cases = {
        {"not xml", "not well-formed"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"boom\">]><a>&x;</a>", "not well-formed"},
        {"<a/>", "no SOAP envelope"},
        {Envelope(""), "no WaitForUpdatesExResponse"},
        {Updates("<objectSet><kind>moved</kind><obj type=\"VirtualMachine\">vm-1</obj></objectSet>"), "unknown update kind 'moved'"},
        {Updates("<objectSet><kind>modify</kind><obj type=\"VirtualMachine\">vm-1</obj><changeSet><name>name</name>"
                 "<op>swap</op></changeSet></objectSet>"),
         "unknown change operation 'swap'"},
        {Updates("<objectSet><kind>leave</kind></objectSet>"), "object update without obj"},
        {Updates("<objectSet><kind>leave</kind><obj>vm-1</obj></objectSet>"), "incomplete object reference"},
        {Envelope("<WaitForUpdatesExResponse><returnval/></WaitForUpdatesExResponse>"), "without a version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Differs from the 7 in the replies, so a decoder that stores the new version before it
        // has read the whole set is caught by the check after the catch.
        std::string version = "6";
        try {
            DecodeUpdates(c.body, VIM_UPDATES_INVENTORY, version);
            ADD_FAILURE() << "accepted";
        } catch (const CVimError& error) {
            EXPECT_EQ(error.Code(), VIM_MALFORMED_REPLY);
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        }
        EXPECT_EQ(version, "6");
    }
}

TEST(VimReplyTest, ChangeOperationsMapToTheirCodes)
{
    std::string sets;
    // The order is that of the expected codes: add is 0, remove 1, assign 2 and indirectRemove 3,
    // which the loop below compares with the index.
    for (const char* op : {"add", "remove", "assign", "indirectRemove"})
        sets += std::string("<changeSet><name>guest.hostName</name><op>") + op + "</op><val>h</val></changeSet>";
    std::string version;
    const auto records =
        DecodeUpdates(Updates("<objectSet><kind>modify</kind><obj type=\"VirtualMachine\">vm-1</obj>" + sets +
                              "<changeSet><name>config.annotation</name><op>assign</op><val>x</val></changeSet></objectSet>"),
                      VIM_UPDATES_PROPERTIES, version);
    EXPECT_EQ(version, "7");
    // Five changes go in but four records come out: config.annotation gives none for this kind and
    // is no error either.
    ASSERT_EQ(records.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].operation, i);
        EXPECT_EQ(records[i].path, "GuestInfo");
        EXPECT_EQ(records[i].property, "HostName");
    }
}

TEST(VimReplyTest, FaultsCarryTheirTextAndType)
{
    const std::string body = Envelope("<s:Fault><faultcode>ServerFaultCode</faultcode><faultstring>Gone &amp; away</faultstring>"
                                      "<detail><ManagedObjectNotFoundFault xsi:type=\"ManagedObjectNotFound\"/></detail></s:Fault>");
    try {
        // The fault stands where the LoginResponse would be and must come out as CVimFault. Its
        // type is read from xsi:type, not from the element's name, which ends in Fault, and the
        // &amp; in its text is decoded.
        DecodeVimReply(body, "Login");
        ADD_FAILURE() << "accepted";
    } catch (const CVimFault& fault) {
        EXPECT_EQ(fault.Code(), VIM_FAULT);
        EXPECT_STREQ(fault.what(), "Gone & away");
        EXPECT_EQ(fault.Type(), "ManagedObjectNotFound");
    }
}

TEST(VimReplyTest, DeepSnapshotTreesFlattenInOrder)
{
    // Deeper than any recursion would like; libxml2's own depth limit stops the rest.
    std::string tree;
    const int depth = 200;
    // Leaves the elements open so that each snapshot lies inside the one before; the next loop
    // closes them.
    for (int i = 0; i < depth; ++i)
        tree += "<childSnapshotList><snapshot type=\"VirtualMachineSnapshot\">s" + std::to_string(i) + "</snapshot><id>" +
                std::to_string(i) + "</id>";
    for (int i = 0; i < depth; ++i) tree += "</childSnapshotList>";
    // The outermost element has another name than the nested ones. Its opening tag is the first in
    // the text and its closing tag the last, hence the replacement at 0 here and the rfind below.
    tree = "<info>" + tree.replace(0, std::string("<childSnapshotList>").size(), "<rootSnapshotList>") + "</info>";
    tree.replace(tree.rfind("</childSnapshotList>"), std::string("</childSnapshotList>").size(), "</rootSnapshotList>");
    const VimXmlDoc doc = ParseVimXml(tree);
    ASSERT_TRUE(doc);
    const auto records = DecodeSnapshotInfo(xmlDocGetRootElement(doc.get()));
    // One more than the depth, for the leading entry of the machine itself.
    ASSERT_EQ(records.size(), static_cast<size_t>(depth) + 1);
    EXPECT_EQ(records[0].type, "VirtualMachine");
    EXPECT_EQ(records[1].parentIndex, -1);
    // Snapshot i stands at position i + 1, and its parent, snapshot i - 1, at position i. So s1 is
    // at 2 with parent 1, while s0 has -1 and does not point to the machine's entry.
    for (int i = 0; i < depth; ++i) EXPECT_EQ(records[i + 1].snapshotId, i);
    for (int i = 1; i < depth; ++i) EXPECT_EQ(records[i + 1].parentIndex, i);
}
