// Six drives of every kind Wine can set up: C: on disk, D: whose folder is gone (Wine then
// knows no type for it), a CD drive and a floppy drive without media, a network drive and a
// RAM disk.
#include <gtest/gtest.h>

#include <string>

#include "app/ids.h"
#include "app/shared_state.h"
#include "drives/drive_area.h"
#include "drives/drive_info.h"
#include "tests/drives/drive_space_text.h"
#include "tests/support/shell_session.h"

namespace {

class SixDrives : public ::testing::Test {
 protected:
  ShellSession shell;
};

TEST_F(SixDrives, StillGiveCheckBoxesWithTypeAndInformationTexts) {
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(waitForDriveInfoPass());
  EXPECT_FALSE(dropDownMode);
  EXPECT_EQ(windowText(shell.control(ID_DRIVE_GROUP)), L"磁盘区域（默认全选）");
  EXPECT_FALSE(IsWindowVisible(shell.control(ID_DRIVE_MENU_BUTTON)));
  EXPECT_FALSE(IsWindowVisible(shell.control(ID_DRIVE_COUNT_LABEL)));

  struct Row {
    wchar_t letter;
    const wchar_t* box;
    const wchar_t* info;  // null: a capacity text
  } rows[] = {
      {L'C', L"C: 本地磁盘", nullptr},
      {L'D', L"D: 未知设备", L"（无法访问）"},
      {L'E', L"E: CD驱动器", L"（无介质）"},
      {L'F', L"F: 可移动磁盘", L"（无介质）"},
      {L'N', L"N: 网络驱动器", nullptr},
      {L'R', L"R: RAM磁盘", nullptr},
  };
  ASSERT_EQ(driveTable.driveCount, 6);
  for (int n = 0; n < 6; n++) {
    const Row& row = rows[n];
    SCOPED_TRACE(std::string(1, (char)row.letter));
    const DriveSlot& drive = driveTable.drives[n];
    EXPECT_EQ(drive.letter, row.letter);
    EXPECT_EQ(GetDlgCtrlID(drive.checkBox), 200 + n);
    EXPECT_EQ(GetDlgCtrlID(drive.infoLabel), 130 + n);
    EXPECT_EQ(windowText(drive.checkBox), row.box);
    EXPECT_EQ(SendMessageW(drive.checkBox, BM_GETCHECK, 0, 0), BST_CHECKED) << "every drive starts checked";
    EXPECT_TRUE(IsWindowVisible(drive.checkBox));
    EXPECT_TRUE(IsWindowVisible(drive.infoLabel));
    const std::wstring info = windowText(drive.infoLabel);
    if (row.info)
      EXPECT_EQ(info, row.info);
    else
      EXPECT_TRUE(isDriveSpaceText(info)) << "not a capacity text: " << info.size() << " units";
  }
  EXPECT_EQ(windowText(shell.control(ID_DRIVE_COUNT_LABEL)),
            L"已选 6 / 6 个磁盘（点击左侧按钮可展开全部）")
      << "kept up to date while hidden";
}

TEST(DriveTypeName, MapsEveryKindAndAMissingLetter) {
  struct Row {
    wchar_t letter;
    const wchar_t* text;
  } const rows[] = {
      {L'C', L"本地磁盘"},   {L'D', L"未知设备"}, {L'E', L"CD驱动器"}, {L'F', L"可移动磁盘"},
      {L'N', L"网络驱动器"}, {L'R', L"RAM磁盘"},  {L'Q', L"未知设备"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, (char)row.letter));
    EXPECT_STREQ(driveTypeName(row.letter), row.text);
  }
}

TEST(DescribeDrive, TellsWhyThereIsNoCapacity) {
  struct Row {
    wchar_t letter;
    const wchar_t* text;
  } const rows[] = {
      {L'D', L"（无法访问）"},  // a drive whose folder is gone
      {L'E', L"（无介质）"},    // CD drive without a disc
      {L'F', L"（无介质）"},    // removable drive without media
      {L'Q', L"（无法访问）"},  // no such drive
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, (char)row.letter));
    wchar_t text[DRIVE_INFO_UNITS];
    describeDrive(row.letter, text, DRIVE_INFO_UNITS);
    EXPECT_STREQ(text, row.text);
  }
}

}  // namespace
