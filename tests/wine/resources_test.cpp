// The Windows executable's resources as Windows reads them (Explorer, the taskbar, Properties):
// its icon group, its version block and its manifest, and the oldest Windows its header names.
#include <windows.h>
// After windows.h, which defines what it uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// Wine sees the build's folders on its Z: drive.
const std::wstring exe = L"Z:" INTRF5TR_EXE_PATH;

// The executable's resource `id` of `type`, as bytes; empty if it has none.
std::string resource(LPCWSTR type, WORD id) {
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return "";
    std::string bytes;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type)) {
        const HGLOBAL loaded = LoadResource(module, found);
        const void*   data   = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data != nullptr) {
            bytes.assign(static_cast<const char*>(data), SizeofResource(module, found));
        }
    }
    FreeLibrary(module);
    return bytes;
}

std::uint32_t little_endian(const std::string& bytes, size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<size_t>(i)));
    }
    return v;
}

// Each size Windows asks for between 100 % and 250 % (16 to 64 by 4 and 8), so that none is
// another one stretched.
TEST(resources, icon_group_holds_the_icon_at_every_size_windows_asks_for_each_in_32_bits) {
    const std::string group = resource(RT_GROUP_ICON, 1);
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    // A header of three 16-bit words (the last the count), then 14 bytes an icon, whose first
    // byte is its width (0 for 256) and whose 16-bit word at 6 is its bits per pixel.
    const size_t count = little_endian(group, 4, 2);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::set<int> sizes;
    for (size_t i = 0; i < count; ++i) {
        const size_t at    = 6 + 14 * i;
        const int    width = static_cast<int>(little_endian(group, at, 1));
        sizes.insert(width == 0 ? 256 : width);
        SCOPED_TRACE("icon " + std::to_string(width == 0 ? 256 : width));
        EXPECT_EQ(little_endian(group, at + 6, 2), 32u) << "bits in the group";
        const auto        id    = static_cast<WORD>(little_endian(group, at + 12, 2));
        const std::string image = resource(RT_ICON, id);
        ASSERT_GE(image.size(), 40u) << "icon " << id << " is missing";
        // What the image itself holds: a PNG of 8-bit RGBA, or a bitmap of 32 bits a pixel.
        if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
            EXPECT_EQ(little_endian(image, 24, 1), 8u) << "PNG bit depth";
            EXPECT_EQ(little_endian(image, 25, 1), 6u) << "PNG colour type, 6 being RGBA";
        } else {
            EXPECT_EQ(little_endian(image, 14, 2), 32u) << "bits of the bitmap";
        }
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 28, 32, 40, 48, 56, 64, 256}));
}

TEST(resources, version_block_gives_the_project_s_version_and_the_program_s_names) {
    DWORD             ignored = 0;
    const DWORD       size    = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    std::vector<char> block(size);
    ASSERT_GT(size, 0u) << "no version block";
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed  = nullptr;
    UINT              length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    std::ostringstream numbers;
    numbers << HIWORD(fixed->dwFileVersionMS) << "." << LOWORD(fixed->dwFileVersionMS) << "."
            << HIWORD(fixed->dwFileVersionLS);
    EXPECT_EQ(numbers.str(), INTRF5TR_VERSION);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    // What Properties → Details shows, in the block of US English in UTF-16.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } strings[] = {
        {L"ProductName", L"intrf5tr"},
        {L"CompanyName", L"The intrf5tr authors"},
        {L"OriginalFilename", L"intrf5tr.exe"},
        {L"FileVersion", L"" INTRF5TR_VERSION},
        {L"ProductVersion", L"" INTRF5TR_VERSION},
        {L"FileDescription", L"Interference pattern of five coherent point sources"},
    };
    for (const auto& s : strings) {
        wchar_t*           value = nullptr;
        UINT               n     = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &n))
            << "no " << std::string(s.name, s.name + wcslen(s.name));
        EXPECT_EQ(std::wstring(value), s.value);
    }
}

TEST(resources, manifest_declares_windows_7_to_11_common_controls_6_per_monitor_dpi_long_paths) {
    const std::string manifest = resource(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    const char* parts[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        ">true/pm</dpiAware>",
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
        "level=\"asInvoker\"",
    };
    for (const char* part : parts) {
        EXPECT_NE(manifest.find(part), std::string::npos) << "no " << part;
    }
}

TEST(resources, header_names_windows_7_as_the_oldest_windows_and_no_time_stamp) {
    std::ifstream     file(exe.substr(2).c_str(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GT(bytes.size(), 0x200u);
    // The optional header follows the 4-byte signature and the 20-byte file header, at the
    // offset the DOS header gives at 0x3C.
    const size_t optional = little_endian(bytes, 0x3C, 4) + 24;
    ASSERT_EQ(little_endian(bytes, optional, 2), 0x20Bu) << "not a 64-bit executable";
    EXPECT_EQ(little_endian(bytes, optional + 40, 2), 6u) << "operating system, major";
    EXPECT_EQ(little_endian(bytes, optional + 42, 2), 1u) << "operating system, minor";
    EXPECT_EQ(little_endian(bytes, optional + 48, 2), 6u) << "subsystem, major";
    EXPECT_EQ(little_endian(bytes, optional + 50, 2), 1u) << "subsystem, minor";
    // The file header's time stamp, which would make each build's bytes differ.
    EXPECT_EQ(little_endian(bytes, optional - 20 + 4, 4), 0u) << "time stamp";
}

}  // namespace
