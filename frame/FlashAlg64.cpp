#include "frame/FlashAlg.h"

namespace {
constexpr const char* kFile = "FlashAlg64";
}

FlashAlg64::FlashAlg64(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                       AlgorithmTypes::ALGO_TYPE_E algoType, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64)
    : FlashAlg(devParms, devPins, devSectors, algoType, PROG_API_TYPE_FLASH), Alg64(groups, parms64) {}

FlashAlg64::~FlashAlg64() = default;

// Every default raises 33 through the host; the host does not return, so
// the value after the raise is only what the operation is declared to give.
void FlashAlg64::PowerUp() {
  RaiseNotSupported(__LINE__, kFile);
}
void FlashAlg64::PowerDown() {
  RaiseNotSupported(__LINE__, kFile);
}
bool FlashAlg64::IDCheck() {
  RaiseNotSupported(__LINE__, kFile);
  return false;
}
int FlashAlg64::BlankCheck() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Erase() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Program() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Protect() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Verify() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Read() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Program(ImagePageInfo&) {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Verify(ImagePageInfo&) {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Read(ImagePageInfo&) {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::VerifySecProt() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::ReadSecProt() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg64::Function1(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::Function2(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::Function3(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::Op1(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::Op2(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::Op3(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::EraseBlock(int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::ProgramBlock(int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg64::ProtectBlock(int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
