// The launcher's resources as Windows reads them: the desktop shortcut takes the exe's first icon
// (",0"), which must be the window's own icon; Explorer shows the version; the loader reads the
// manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/artwork.h"
#include "win_process.h"

namespace palmshore::testing {
namespace {

// The launcher exe is loaded for each test as a resource image only, so its resources can be read
// without running any of its code.
class LauncherResources : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExW(std::filesystem::path(PALMSHORE_LAUNCHER_EXE).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }
    // Returns the resource's bytes copied into a string, or an empty string when no resource of
    // that type and name exists; FindResourceW takes the name before the type.
    std::string resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(module, name, type);
        if (found == nullptr) return {};
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        return std::string(bytes, SizeofResource(module, found));
    }
    HMODULE module = nullptr;
};

// EnumResourceNamesW calls this for each name in turn, and returning FALSE ends the walk after the
// first. An integer id is stored as it is, and a string name is stored as all ones, so it can
// never equal 1.
BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    *reinterpret_cast<ULONG_PTR*>(found) = IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : ~ULONG_PTR{0};
    return FALSE;  // the first is enough
}

TEST_F(LauncherResources, FirstIconIsTheWindowIcon) {
    // `first` stays 0 when the exe has no icon group, so that case fails the same check.
    ULONG_PTR first = 0;
    EnumResourceNamesW(module, RT_GROUP_ICON, first_name, reinterpret_cast<LONG_PTR>(&first));
    ASSERT_EQ(first, 1u) << "the first icon group must be the launcher's icon";

    std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(group.empty());
    // From the group directory, picks the RT_ICON id that best fits 64 x 64; TRUE asks for an icon
    // rather than a cursor.
    int id = LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(group.data()), TRUE, 64, 64, LR_DEFAULTCOLOR);
    std::string image = resource(RT_ICON, MAKEINTRESOURCEW(id));
    // The header plus 64 x 64 pixels of 4 bytes each, which is 16384 bytes of pixels.
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER) + 64 * 64 * 4);
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof header);
    // Only the width is checked, because an icon's header stores twice the height to cover its
    // mask.
    ASSERT_EQ(header.biWidth, 64);
    ASSERT_EQ(header.biBitCount, 32);

    // The bitmap holds BGRA rows from the bottom up; the window's pixels are RGBA from the top.
    const auto icon = artwork::icon_pixels();
    const std::string window(reinterpret_cast<const char*>(icon.data()), icon.size());
    ASSERT_EQ(window.size(), 64u * 64 * 4);
    std::string converted(window.size(), '\0');
    // A 32-bit icon has no colour table, so its pixels start right after the header's biSize
    // bytes.
    const char* pixels = image.data() + header.biSize;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
            // Rows are flipped: window row 0, column 1 reads bitmap row 63, at byte offset (63 *
            // 64 + 1) * 4 = 16132.
            const char* bgra = pixels + ((63 - row) * 64 + column) * 4;
            char* rgba = converted.data() + (row * 64 + column) * 4;
            // Blue and red swap places, while green and alpha stay where they are.
            rgba[0] = bgra[2];
            rgba[1] = bgra[1];
            rgba[2] = bgra[0];
            rgba[3] = bgra[3];
        }
    EXPECT_TRUE(converted == window) << "the exe's 64 x 64 icon differs from the window's icon";
}

TEST_F(LauncherResources, VersionAndManifest) {
    std::string version = resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_GE(version.size(), sizeof(VS_FIXEDFILEINFO));
    // The version resource stores its keys and string values in UTF-16, so the raw bytes are
    // searched as wide text; an odd final byte is dropped by the division.
    const std::wstring text(reinterpret_cast<const wchar_t*>(version.data()), version.size() / sizeof(wchar_t));
    EXPECT_NE(text.find(L"PalmshoreLauncher.exe"), std::wstring::npos);
    EXPECT_NE(text.find(L"0.1.0"), std::wstring::npos);

    // The manifest is UTF-8 text matched by fragments, so layout and attribute order outside each
    // fragment do not matter. A missing manifest reads as empty and fails every check.
    std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    for (const char* setting : {">UTF-8</activeCodePage>", ">true</longPathAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                                "level=\"asInvoker\""}) {
        SCOPED_TRACE(setting);
        EXPECT_NE(manifest.find(setting), std::string::npos);
    }
}

}  // namespace
}  // namespace palmshore::testing
