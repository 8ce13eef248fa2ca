# Every scheme source file, in registry order. Static initialisers run in
# link order, so this order is the order in which the schemes register and
# are listed. Add a file at its place in the registry's list; files that do
# not exist yet are skipped.
set(NANDALG_SCHEME_SOURCES
  badblock/BBMgr_None.cpp
  badblock/BBMgr_Skip.cpp
  badblock/BBMgr_MODE4.cpp
  badblock/BBMgr_MODE5.cpp
  badblock/BBMgr_Skip_PalmOne.cpp
  badblock/BBMgr_Skip_BBMark.cpp
  badblock/BBMgr_1000_Logical_Block_Skip.cpp
  badblock/BBMgr_1000_Logical_Block_Skip_2.cpp
  schemes/partition/BBMgr_Skip_Partition.cpp
  badblock/BBMgr_Qualcomm.cpp
  schemes/partition/BBMgr_QualcommMPF.cpp
  schemes/partition/BBMgr_QualcommEFS.cpp
  badblock/BBMgr_Skip_Inventec.cpp
  schemes/partition/BBMgr_Palm_MultiPartition.cpp
  badblock/BBMgr_Skip_RGB.cpp
  schemes/partition/BBMgr_GenericMPF.cpp
  schemes/partition/BBMgr_X-Loader_Skip.cpp
  badblock/BBMgr_Skip_MLC.cpp
  badblock/BBMgr_Skip_PrivateArea.cpp
  schemes/partition/BBMgr_Skip_Partition_OMAP_boot.cpp
  schemes/partition/BBMgr_NFC_ECC_Multiple_Partition.cpp
  badblock/BBMgr_Thales_Nav_Skip.cpp
  schemes/partition/BBMgr_Qualcomm6280EFS.cpp
  badblock/BBMgr_Skip_MLC2.cpp
  badblock/BBMgr_Skip_MLC4.cpp
  badblock/BBMgr_Skip_MLC5.cpp
  schemes/partition/BBMgr_Skip_Partition_NO_OMAP_boot.cpp
  badblock/BBMgr_Magellan_Nav_Skip.cpp
  schemes/partition/BBMgr_QualcommSkipEFS.cpp
  badblock/BBMgr_Skip_MLC3.cpp
  badblock/BBMgr_EMP_SDKR2A.cpp
  badblock/BBMgr_Skip_Atmel_Largepage.cpp
  badblock/BBMgr_Skip_Monahans_ECC.cpp
  schemes/partition/BBMgr_PhoenixSkipType.cpp
  badblock/BBMgr_Block0Only.cpp
  schemes/partition/BBMgr_MTK_MTD_MP.cpp
  schemes/partition/BBMgr_Skip_Partition_V21.cpp
  schemes/partition/BBMgr_QMPwithSpecialBBM.cpp
  schemes/partition/BBMgr_QMPBRCMECC.cpp
  badblock/BBMgr_Skip_BCH24EC.cpp
  badblock/BBMgr_Skip_with_Check_image_ECC.cpp
  badblock/BBMgr_Skip_With_3ByteECC.cpp
)
