// Every scheme of the build in registration order: number, display name and
// the file name the listing prints after "FileName=". The registry must hold
// the schemes built so far in exactly this relative order.
#pragma once

#include <cstdint>

namespace registry {

struct Row {
  uint32_t id;
  const char* name;
  const char* file;
};

inline constexpr Row kAllSchemes[] = {
    {0, "None", "BBMgr_None"},
    {1, "Skip Bad Blocks", "BBMgr_Skip"},
    {53, "Techsonic Mode4 style", "BBMgr_MODE4"},
    {72, "Techsonic Mode5 style", "BBMgr_MODE5"},
    {11, "File System style", "BBMgr_FS"},
    {33, "Samsung GBBM2", "BBMgr_GBBM2"},
    {28, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB"},
    {39, "Skip PalmOne", "BBMgr_Skip_PalmOne"},
    {51, "Voicemate2", "BBMgr_Voicemate2"},
    {60, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark"},
    {16, "Samsung Windows CE style", "BBMgr_SamMS"},
    {21, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip"},
    {54, "1000 Logical Block Skip 2.0", "BBMgr_1000_Logical_Block_Skip_2"},
    {65, "Voicemate2", "BBMgr_Voicemate2_1_27"},
    {66, "Skip with Partition style", "BBMgr_Skip_Partition"},
    {6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm"},
    {26, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF"},
    {9, "Qualcomm MSM6100 EFS style", "BBMgr_QualcommEFS"},
    {88, "Skip_Inventec", "BBMgr_Skip_Inventec"},
    {84, "Skip with DPS", "BBMgr_Skip_DPS"},
    {93, "Palm MultiPartition", "BBMgr_Palm_MultiPartition"},
    {94, "Skip with Required Good Blocks", "BBMgr_Skip_RGB"},
    {116, "Generic Multiple Partition", "BBMgr_GenericMPF"},
    {114, "X-Loader Skip", "BBMgr_X-Loader_Skip"},
    {115, "Qualcomm Multiple Partition v2.1", "BBMgr_QualcommMPF_21"},
    {98, "Skip Bad Blocks for MLC", "BBMgr_Skip_MLC"},
    {95, "GBBM v2.2 for SMD Image Format", "BBMgr_GBBM22_SMDImageFormat"},
    {107, "Skip Bad Blocks within PrivateArea", "BBMgr_Skip_PrivateArea"},
    {108, "Monahans BBM", "BBMgr_Monahans"},
    {112, "AMAX GBBM v2.2", "BBMgr_GBBM22_AMAX"},
    {120, "Skip with Partition style", "BBMgr_Skip_Partition_OMAP_boot"},
    {111, "Samsung PocketMory Filesystem", "BBMgr_SAM_PocketMory"},
    {76, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3"},
    {105, "Marvell File System", "BBMgr_Marvell"},
    {99, "MTK File Trans format", "BBMgr_MTK"},
    {127, "PAN No Map style", "BBMgr_PAN_No_Map"},
    {129, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition"},
    {134, "Skip_MX31", "BBMgr_Skip_MX31"},
    {23, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip"},
    {56, "Qualcomm MSM6280 EFS style", "BBMgr_Qualcomm6280EFS"},
    {138, "Skip bad blocks MLC2", "BBMgr_Skip_MLC2"},
    {176, "Skip bad blocks MLC4", "BBMgr_Skip_MLC4"},
    {186, "Skip bad blocks MLC5", "BBMgr_Skip_MLC5"},
    {140, "BBM_ReadBack", "BBMgr_ReadBack"},
    {141, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3"},
    {142, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC"},
    {149, "Skip with Partition style", "BBMgr_Skip_Partition_NO_OMAP_boot"},
    {150, "Magellan Navigation large blocks", "BBMgr_Magellan_Nav_Skip"},
    {43, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS"},
    {152, "BBM ICERA", "BBMgr_ICERA"},
    {136, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF"},
    {153, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC"},
    {139, "Skip bad blocks MLC3", "BBMgr_Skip_MLC3"},
    {156, "Mixed style Multiple Partition", "BBMgr_MixedStyleMPF"},
    {157, "MTK NAND FDM 4.5", "BBMgr_MTK_FDM45"},
    {160, "Multi-Partition w NFC an BBT", "BBMgr_NFC_GMPF_LinBBT"},
    {77, "Samsung GBBM2.2 For PIA File", "BBMgr_GBBM2_PIA_RFS121"},
    {166, "Skip HCC EFFS", "BBMgr_Skip_HCC_EFFS"},
    {173, "Generic MPF NFC_IMX_ECC & BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT"},
    {174, "Motorola NAND", "BBMgr_Motorola_NAND"},
    {146, "EMP File System for SDKR2A", "BBMgr_EMP_SDKR2A"},
    {181, "Skip with Atmel BBM Largepage", "BBMgr_Skip_Atmel_Largepage"},
    {86, "BroadCom XOR Remapping", "BBMgr_BH200_Broadcom"},
    {177, "Skip_MX51", "BBMgr_Skip_MX51"},
    {197, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage"},
    {184, "Multiple Partition Uboot", "BBMgr_MPF_Uboot"},
    {183, "Skip in Partitions with Table", "BBMgr_Skip_Partition_Table"},
    {190, "Harman Multiple Partition style", "BBMgr_HarmanMPF"},
    {192, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC"},
    {201, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC"},
    {206, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33"},
    {203, "Mixed style Multiple Partition", "BBMgr_PhoenixSkipType"},
    {208, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892"},
    {209, "Block 0 Only", "BBMgr_Block0Only"},
    {172, "XSR with ADI solution", "BBMgr_ADI_XSR"},
    {178, "MTK WCT/SE2/CS5 Style", "BBMgr_MTK_WCT"},
    {148, "WSP NAND Training", "BBMgr_MTK_WSP"},
    {210, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41"},
    {212, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP"},
    {213, "MTK_MTD_MP", "BBMgr_MTK_MTD_MP"},
    {214, "MTK_MTD_MP", "BBMgr_TD_HIFFS"},
    {215, "Skip with Partition V21 style", "BBMgr_Skip_Partition_V21"},
    {217, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP"},
    {169, "PAN No Map Config style", "BBMgr_PAN_No_Map_Config"},
    {220, "Generic MPF NFC BBT ECC", "BBMgr_GMPF_NFC_IMX35_BBT"},
    {219, "QMP with Special BB Mark", "BBMgr_QMPwithSpecialBBM"},
    {182, "NComputing L300 0.4", "BBMgr_NC_L300_04"},
    {222, "Lexmark RBA style", "BBMgr_Lexmark_RBA"},
    {221, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2"},
    {225, "Boot Rom", "BBMgr_BootRom"},
    {227, "Skip_SG_BBT", "BBMgr_Skip_SG_BBT"},
    {230, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC"},
    {233, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2"},
    {185, "MTK WCT/SE2/CS5 Style V306", "BBMgr_MTK_WCT_V306"},
    {232, "MTK WCT/SE2/CS5 Style V310", "BBMgr_MTK_WCT_V310"},
    {236, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX"},
    {237, "Skip MPF BTSS", "BBMgr_Skip_MPF_BTSS"},
    {231, "QMP with BRCM ECC", "BBMgr_QMPBRCMECC"},
    {238, "MTK Android Nand Writer 6516", "BBMgr_MTK_Android_NAND_6516"},
    {240, "BBM ICERA 4bit ECC", "BBMgr_ICERA_4bitECC"},
    {242, "Skip With ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC"},
    {243, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF"},
    {118, "Pantech Bad Block Management", "BBMgr_PantechH9_Skip"},
    {244, "Skip_SG_BBT_MPF", "BBMgr_Skip_SG_BBT_MPF"},
    {218, "HYUNDAI", "BBMgr_HyundaiTelecom"},
    {247, "Skip BBT", "BBMgr_Skip_BBT"},
    {248, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC"},
    {251, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC"},
    {249, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF_BCH4"},
    {234, "MPF MECC", "BBMgr_MPF_MECC"},
    {254, "Skip with Check image ECC", "BBMgr_Skip_with_Check_image_ECC"},
    {257, "MPF IECC", "BBMgr_MPF_IECC"},
    {252, "Generic MPF NFC IMX25 BBT", "BBMgr_GMPF_NFC_IMX25_BBT"},
    {250, "HUMAX UBI Style", "BBMgr_HUMAX_UBI"},
    {259, "Skip with mixed ECC", "BBMgr_Skip_MixedECC"},
    {261, "Skip ECC BL", "BBMgr_Skip_ECC_BL"},
    {262, "Samsung GBBM2 XSR", "BBMgr_Samsung_GBBM2_XSR"},
    {263, "Datalight FlashFX Tera", "BBMgr_Datalight_FlashFX_Tera"},
    {266, "QMP v2.1 Enhance", "BBMgr_QualcommMPF_21_Enhance"},
    {267, "Skip Avaya", "BBMgr_Skip_Avaya"},
    {270, "Generic MPF IMX27 BBT", "BBMgr_GMPF_NFC_IMX27_BBT"},
    {275, "RBALGE25", "BBMgr_RBA_LGE25"},
    {163, "ADI With HiFFS System", "BBMgr_HiFFS_ADI"},
    {278, "Skip With 3 ByteECC", "BBMgr_Skip_With_3ByteECC"},
};

// Numbers of the schemes built so far. Add a scheme's number here when its
// file joins the build; the registry test then insists on it.
// clang-format off
inline constexpr uint32_t kBuiltSchemes[] = {
    227,
    140,
    53, 72, 39,
    98, 138, 176, 186, 139,
    0, 1, 6, 181, 278,
    // Partition schemes.
    66, 26, 116, 114, 120, 129, 149, 215, 219, 231,
    136, 105, 217,  // QMP layout copies
    86, 190, 221,  // QMP layouts with their own rules
    9, 56, 43,  // code and file-system areas
    93, 203, 213,  // fixed and packed partition layouts
    237,  // partitions with a block-0 table and STAT page
    183,  // pair skipping with table pages
    60, 23, 150, 192, 251, 21, 54, 88, 94, 107, 146, 209, 254, 238, 242, 247, 84, 267,  // skip schemes with their own rules
    243,  // multi bad-block-scheme partitions
    249,  // the same with a bad-block table and BCH-4
    // QMP variants with their own settings.
    115, 182, 266,
    // Fixed regions with a management page; mixed-style partitions.
    51, 65, 156,
    // Partition schemes with a bad-block table, unprogrammed pages or on-chip ECC; boot page.
    261,
    244, 153,
    257, 259,  // on-chip ECC partitions
    // Reserved replacement areas with control pages and block maps.
    33, 28, 95, 112, 77,
    // Replacement tables.
    148, 174, 11, 16, 127, 169, 275,
    218,  // HYUNDAI
    222,  // Lexmark
    262,  // GBBM2 with XSR partition page
    172,  // XSR with a boot area
    // Flash file-system and translation-layer formats.
    214, 163, 118, 111,
    250, 166,
    76, 210, 212, 141, 142,  // FlashFX block-map pages
    206, 208, 263,  // FlashFX block-map headers
    99, 157,  // MTK file-translation partitions
    178,  // MTK WCT FTL with FMD4x and FMD5x
    185,  // MTK WCT V306
    232,  // MTK IM file V310
    // Controller and boot-ROM layouts.
    108, 201, 225, 230, 233, 248,  // NR relocation table
    152, 240,  // ICERA modem layouts
    160, 184, 173, 270,  // Linux-style bad-block table pages
    236,  // boot area and FlashFX 4.1 area
    134, 177, 197,  // i.MX skip layouts
    220, 234, 252,  // GMPF with primary and mirror tables
};
// clang-format on

}  // namespace registry
