#pragma once
// Whether callers get the rights of their groups (on) or every right (off). The server core sets it
// from the setting "EnableSecurityGroups" when it reads its settings; it starts on.
bool SecurityGroupsEnabled();
void SetSecurityGroupsEnabled(bool enabled);
