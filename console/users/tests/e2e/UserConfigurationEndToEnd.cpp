/*
 * Saves users and groups through a live server and checks inheritance, duplicate checks and
 * password rules. Objects are written through the root() connection and read back through
 * second(), so a value seen there must have been stored and not just held by the writer. Message
 * boxes raised by a save are answered from prompts queued beforehand. The password test works on a
 * user that is never saved.
 */
#include "RightsEndToEnd.h"
#include "TreeItemData.h"
#include "UserGroupConfiguration.h"

#include <gtest/gtest.h>

namespace {

class UserConfigurationEndToEnd : public CRightsEndToEnd
{
protected:
    static TREEITEMDATA Item(int64_t id, const std::string& name, int kind)
    {
        TREEITEMDATA item;
        item.Id = id;
        item.Name = name;
        item.Kind = uint32_t(kind);
        return item;
    }

    // A group imposing "ShowSelector" "NO", and a user below it.
    std::pair<int64_t, int64_t> CreateGroupAndUser()
    {
        // The group is saved first because the user is constructed with its id, which a new group
        // does not have yet.
        CUserGroupConfiguration group(&root(), 0);
        group.SetName("Nurses");
        group.SetValue("ShowSelector", "NO", true);
        EXPECT_TRUE(group.SaveWithUI(nullptr));
        CUserConfiguration user(&root(), group.GetId(), 8192);
        // The group's value must already be visible on the new user, before that user is saved.
        EXPECT_EQ(user.IsValueFromGroup("ShowSelector"), group.GetId());
        user.SetName("Ann");
        user.SetValue("CardNumber", "0042", false);
        EXPECT_TRUE(user.SaveWithUI(nullptr));
        return {group.GetId(), user.GetId()};
    }
};

TEST_F(UserConfigurationEndToEnd, ANewUserInheritsFromItsGroupAndAnotherConsoleReadsIt)
{
    const auto [groupId, userId] = CreateGroupAndUser();
    ASSERT_GT(groupId, 0);
    // The user is saved after its group, so its id is expected to be the larger.
    ASSERT_GT(userId, groupId);
    CUserConfiguration seen(&second(), Item(userId, "Ann", 8192), groupId);
    EXPECT_EQ(seen.GetValue("Name"), "Ann");
    EXPECT_EQ(seen.GetValue("CardNumber"), "0042");
    EXPECT_EQ(seen.GetValue("ShowSelector"), "NO");
    EXPECT_EQ(seen.IsValueFromGroup("ShowSelector"), groupId);
    EXPECT_EQ(Select(root(), "select ParentId from UserTree where UserId=" + std::to_string(userId)).GetInt64At(0, 0),
              groupId);
    // Neither the two saves nor the reading object, which is still alive here, may leave a lock
    // behind.
    EXPECT_EQ(Select(root(), "select count() from Locks").GetInt64At(0, 0), 0);

    // Saved again under its own name: no duplicate.
    seen.SetValue("InactivityTimeout", "300", false);
    EXPECT_TRUE(seen.SaveWithUI(nullptr));
}

// Validate lets the duplicate name pass, while SaveWithUI on the same object refuses it.
TEST_F(UserConfigurationEndToEnd, DuplicateNamesAndBadgesStopOnlyTheFinalSave)
{
    CreateGroupAndUser();
    CUserConfiguration other(&root(), 0, 8192);
    // Differs from the stored "Ann" in case alone, so the name comparison must ignore case.
    other.SetName("aNN");
    std::string message;
    EXPECT_TRUE(other.Validate(&message, true));
    prompts.ExpectBox("Duplicate User Name", IDOK);
    EXPECT_FALSE(other.SaveWithUI(nullptr));
    // A refused save leaves the object new, so it can be corrected and saved again, as done below.
    EXPECT_TRUE(other.IsNew);

    other.SetName("Bo");
    other.SetValue("CardNumber", "0042", false);
    prompts.ExpectBox("User Ann is already assigned that Card Number", IDOK);
    EXPECT_FALSE(other.SaveWithUI(nullptr));
    // Clearing the number resolves the conflict, as an empty card number is accepted.
    other.SetValue("CardNumber", "", false);
    EXPECT_TRUE(other.SaveWithUI(nullptr));
}

TEST_F(UserConfigurationEndToEnd, TheServerJudgesPasswordsByTheUsersRules)
{
    CUserConfiguration user(&root(), 0, 8192);
    user.SetValue("MinimumPasswordLength", "8", false);
    std::string message;
    // "abc" has 3 characters against a minimum of 8, and the message must mention that 8.
    // "abcdefgh" has exactly 8 and passes, so the limit is inclusive; success also empties the
    // message.
    EXPECT_FALSE(user.ValidatePassword("abc", message));
    EXPECT_NE(message.find("8"), std::string::npos) << message;
    EXPECT_TRUE(user.ValidatePassword("abcdefgh", message)) << message;
    EXPECT_EQ(message, "");
}

} // namespace
