/*
 * Fills a tree control with a fixed sample of servers, terminals, display clients, cameras, users
 * and VCenter nodes, and keeps handles to most of them for the tests. Everything happens in the
 * constructor, from the server node downwards, because each insertion needs the handle of its
 * parent. Several objects appear twice under the same id, once where they are defined and once
 * where they are used, so a search by id alone is ambiguous.
 */
#pragma once
// A server tree with a node of every kind, as the tree builder makes it.
#include "CorviskTreeCtrl.h"
#include "TreeIds.h"

// The handles refer to nodes inside the tree passed in, so an instance is of use only while that
// tree and its nodes exist.
struct EveryKind
{
    explicit EveryKind(CCorviskTreeCtrl& tree)
    {
        // Names the data and the visible node alike and hands ownership of the data to the tree.
        auto folder = [&](HTREEITEM parent, const char* name, uint32_t kind, uint32_t subKind, int image) {
            auto data = std::make_unique<TREEITEMDATA>();
            data->SetFolder(name, kind, subKind);
            return tree.InsertNode(name, std::move(data), image, parent);
        };
        auto serverData = std::make_unique<TREEITEMDATA>();
        serverData->SetServerNode("alpha");
        server = tree.InsertNode("alpha", std::move(serverData), 12, nullptr);
        terminals = folder(server, "Terminals", KIND_TERMINALS_FOLDER, 0, 31);
        group = tree.InsertGroupItem(terminals, "Hall", 10, false, true);
        terminal = tree.InsertTerminalItem(group, "T1", 11, false, 3, false, false);
        // The alias goes in before the display text is read back, since the visible text is taken
        // from the node's data and is not refreshed by itself. The name and id are those of the
        // user "ann" added below.
        CTreeCtrlEx::GetItemData(terminal)->SetAlias("ann", 21);
        tree.SetNodeText(terminal, CTreeCtrlEx::GetItemData(terminal)->GetDisplayText());
        tree.UpdateTerminalImage(terminal);
        tree.InsertShadowTerminalItem(terminal, "T2", 12, false, 0, false, false);
        // Id 31 is also the terminal server TS1 further down; this node is its entry under the
        // terminal.
        listed = tree.InsertListedServerItem(terminal, "TS1", 31, SUB_LISTED_SERVER, true, false);
        tree.UpdateListedServerImage(listed, 0);
        usedClient = tree.InsertDisplayClientItem(terminal, "Wall", 41, KIND_TERMINAL_DISPLAY_CLIENT, SUB_CAMERA_CLIENT, false, false, false);
        // Overlay 51 is added again below the defined client, there as a plain overlay item.
        overlay = tree.InsertOverlayStateItem(usedClient, "Overlay", 51, 1);
        tree.UpdateOverlayStateImage(overlay, 1);
        // Camera 61 appears here as used by an overlay and later as defined in its group.
        tree.InsertCameraItem(overlay, "Gate", 61, SUB_OVERLAY_CAMERA, 1, false, true);
        // Not kept in a member; a test that needs it has to look it up.
        tree.InsertPlaceholderItem(group, 99);
        displayServers = folder(server, "Display Servers", KIND_DISPLAY_SERVERS_FOLDER, 0, 18);
        serversFolder = folder(displayServers, "Terminal Servers", KIND_DISPLAY_SERVERS_FOLDER, 1, 77);
        terminalServer = tree.InsertTerminalServerItem(serversFolder, "TS1", 31, SUB_TERMINAL_SERVER, 3, false, false);
        tree.InsertTerminalServerItem(serversFolder, "VS1", 32, SUB_VIRTUAL_SERVER, 0, true, false);
        camerasFolder = folder(displayServers, "Cameras", KIND_DISPLAY_SERVERS_FOLDER, 2, 64);
        cameraGroup = tree.InsertCameraGroupItem(camerasFolder, "Yard", 62, false);
        camera = tree.InsertCameraItem(cameraGroup, "Gate", 61, SUB_CAMERA, 7, false, false);
        clientsFolder = folder(server, "Display Clients", KIND_DISPLAY_CLIENTS_FOLDER, 0, 29);
        // Held only in a local variable, as nothing but the next insertion needs it.
        HTREEITEM shadowClients = folder(clientsFolder, "Shadow Clients", KIND_DISPLAY_CLIENTS_FOLDER, 2, 80);
        definedClient = tree.InsertDisplayClientItem(shadowClients, "Mirror", 42, KIND_DISPLAY_CLIENT, SUB_SHADOW, true, false, false);
        tree.InsertOverlayItem(definedClient, "Overlay", 51);
        auto usersData = std::make_unique<TREEITEMDATA>();
        usersData->SetUsersFolder("Users");
        users = tree.InsertNode("Users", std::move(usersData), 32, server);
        userGroup = tree.InsertUserGroupItem(users, "Ops", 20, false);
        user = tree.InsertUserItem(userGroup, "ann", 21, true, false, false);
        vcenters = tree.InsertVCenterItem(server, "VCenter Servers", 0, SUB_VCENTER_SERVERS, 3, false);
        // Replaces the image chosen by the insertion.
        tree.SetNodeImage(vcenters, 105);
        vcServer = tree.InsertVCenterItem(vcenters, "vc1", 70, SUB_VC_SERVER, 1, false);
        // From here the sub-kind is selected by a type name in text, not by a constant.
        datacenter = tree.InsertVCenterItemByType(vcServer, "DC1", 71, "Datacenter", 0, false);
        vcFolder = tree.InsertVCenterItemByType(datacenter, "Lab", 72, "Folder", 3, false);
        vm = tree.InsertVCenterItemByType(vcFolder, "vm1", 73, "VirtualMachine", 1, false);
        vapp = tree.InsertVCenterItemByType(vcFolder, "app", 74, "VirtualApp", 2, false);
        // Identified by a text key, where the other nodes have a number.
        workstation = tree.InsertVCenterItemByKey(terminal, "pc", "10.0.0.7", SUB_VC_PHYSICAL_WORKSTATION, 3, false);
        tree.UpdateWorkstationImage(workstation, true);
        // Shares id 73 with the virtual machine vm1 above; only the kind bits tell them apart.
        virtualWorkstation = tree.InsertVCenterItem(terminal, "vm1", 73, SUB_VC_VIRTUAL_WORKSTATION, 3, false);
        tree.UpdateWorkstationImage(virtualWorkstation, false);
    }
    HTREEITEM server, terminals, group, terminal, listed, usedClient, overlay, displayServers, serversFolder, terminalServer,
        camerasFolder, cameraGroup, camera, clientsFolder, definedClient, users, userGroup, user, vcenters, vcServer, datacenter,
        vcFolder, vm, vapp, workstation, virtualWorkstation;
};
