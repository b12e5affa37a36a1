#pragma once
// A scratch install folder with a real configuration database thread and the server's files object
// on it, recording event-log entries and install events; and makers of the installable files.
#include "BrevaneQuery.h"
#include "DB.h"
#include "DBThread.h"
#include "DataTable.h"
#include "PassPhrases.h"
#include "PegwitFileMaker.h"
#include "ServerFiles.h"
#include "StringArrayEx.h"
#include "Termcap.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using pegwit_test::Bytes;

inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Capability tables: a row per entry, every row as wide as the column names.
struct CapabilityTable
{
    CDB_List columns;
    std::vector<CDB_List> rows;
};

inline CapabilityTable TerminalTable(std::vector<CDB_List> rows)
{
    return {{"Model", "Attribute", "V1", "V2", "V3", "V4", "V5"}, std::move(rows)};
}

inline void WriteCapabilities(const std::string& path, const CapabilityTable* terminals, const CapabilityTable* cameras)
{
    CDB db;
    for (auto [name, table] : {std::pair{"Terminal Capabilities", terminals}, std::pair{"Camera Capabilities", cameras}}) {
        if (!table) continue;
        db.addtable(name, table->columns, CDB_List(table->columns.size()), true);
        for (CDB_List row : table->rows) {
            row.resize(table->columns.size());
            db.findtable(name)->insert(row);
        }
    }
    ASSERT_TRUE(WriteTermcapFile(db, path));
}

// The plaintext of a network-bootable image after its 20-byte version block: magic, vendor words
// holding the vendor text, segment headers (the last flagged), then the segment data from 512.
inline Bytes FirmwarePlain(const std::string& version, const std::string& vendor, const std::vector<uint32_t>& lengths,
                           uint8_t vendorWords = 4, uint8_t extensionWords = 0)
{
    Bytes plain(20, 0);
    std::copy(version.begin(), version.end(), plain.begin());
    Bytes image(512, 0);
    const uint32_t magic = 0x1B031336;
    for (int i = 0; i < 4; ++i) image[size_t(i)] = uint8_t(magic >> (8 * i));
    image[4] = uint8_t(vendorWords << 4);
    std::copy(vendor.begin(), vendor.end(), image.begin() + 16);
    size_t at = 16 + 4 * size_t(vendorWords);
    for (size_t i = 0; i < lengths.size(); ++i) {
        image[at] = uint8_t(extensionWords << 4);
        image[at + 3] = i + 1 == lengths.size() ? 4 : 0;
        for (int b = 0; b < 4; ++b) image[at + 8 + size_t(b)] = uint8_t(lengths[i] >> (8 * b));
        at += 16 + 4 * size_t(extensionWords);
    }
    for (size_t i = 0; i < lengths.size(); ++i) image.insert(image.end(), lengths[i], uint8_t(0xA0 + i));
    plain.insert(plain.end(), image.begin(), image.end());
    return plain;
}

// A module file's plaintext: the big-endian description length, the description, the data.
inline Bytes ModulePlain(const std::string& description, const Bytes& data)
{
    const uint32_t length = uint32_t(description.size());
    Bytes plain{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    plain.insert(plain.end(), description.begin(), description.end());
    plain.insert(plain.end(), data.begin(), data.end());
    return plain;
}

class FilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
        files = std::make_unique<CServerFiles>(install, config);
        files->SetEventLogWriter([this](int, const std::string& text) { eventLog.push_back(text); });
        files->SetInstallEventHook(
            [this](const std::string& name, const std::string& text) { installEvents.push_back(name + ": " + text); });
    }
    void TearDown() override
    {
        files.reset();
        config.Stop(0);
    }

    // Every row of a statement, cells joined by '|'.
    std::vector<std::string> Rows(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        EXPECT_EQ(query.ExecuteInto(config, result), 0) << sql << ": " << query.GetErrorText();
        std::vector<std::string> rows;
        for (int64_t r = 0; r < result.GetRowCount(); ++r) {
            std::string row;
            for (int64_t c = 0; c < result.GetColumnCount(); ++c) row += (c ? "|" : "") + result.GetStringAt(r, c);
            rows.push_back(row);
        }
        return rows;
    }
    void Run(const std::string& sql)
    {
        CStringArrayEx list;
        list.push_back(sql);
        ASSERT_EQ(config.ExecuteQueriesAsSystem(list, nullptr, 0), 0) << sql;
    }

    CScratchDir folder;
    const std::string install = folder.File("");
    CDBThread config;
    std::unique_ptr<CServerFiles> files;
    std::vector<std::string> eventLog;
    std::vector<std::string> installEvents;
};
