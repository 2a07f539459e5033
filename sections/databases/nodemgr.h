// The node manager database NODEFILE: one record per connected system in
// NODEFILE.FIX, and an index by address in NODEFILE.IDX.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"

#pragma pack(push, 1)

struct NodeMGRrec {
    NetAddress Aka;              // the system; identity and index key
    PString<35> Sysop;
    PString<20> Password;        // file echo password
    GroupSet Groups;             // authorized groups
    std::uint8_t Reserved;
    std::uint8_t Inactive;
    std::uint8_t RepNewEchos;    // notify the system of new file echoes
    std::uint8_t CopyOther;
    std::uint8_t SendTicWFreq;   // send .TIC files with file requests
    std::uint8_t FileStat;       // status of file attaches
    std::uint8_t AreaMgrStat;    // status of other mail
    std::uint8_t TicFile;
    std::int8_t UseAka;          // -1 AKA matching, else entry of the address table
    std::uint8_t Message;        // include template file
    std::uint8_t Notify;
    std::uint8_t Archiver;       // archiver number 1..10 (0 is ZIP)
    std::uint8_t Forward;
    std::uint8_t AutoAdd;
    PString<20> MgrPassword;     // area manager password
    std::uint8_t Remote;
    std::uint8_t PackMode;
    NetAddress ViaNode;          // route via; zone 0 = none
    std::uint8_t Billing;
    GroupSet BillGroups;
    Real6 Credit;
    Real6 WarnLevel;
    Real6 StopLevel;
    std::uint8_t SendBill;
    std::uint8_t SendDay;        // day of the month the bill is sent, 0..28
    Real6 AddPercentage;
    std::uint16_t BillSent;      // Kaldur's own; not carried by the text
    PString<60> SystemPath;      // holding directory
    Real6 MembershipFee;
    PString<8> PKTpassword;
    PString<60> Internet;
    std::uint8_t EnableInternet; // what is sent over the Internet
    std::uint8_t GateWay;
    std::uint8_t EncodeFREQ;
    std::uint8_t MailStatus;     // 0x02 crash mail, 0x01 hold mail
    std::uint8_t Extra[44];      // reserved
};

struct NodeMGRidx {
    NetAddress Aka;
    std::uint16_t Offset;        // record number in NODEFILE.FIX
};

#pragma pack(pop)

inline constexpr std::uint8_t kCrashMail = 0x02;
inline constexpr std::uint8_t kHoldMail = 0x01;

static_assert(sizeof(NodeMGRrec) == 388);
static_assert(offsetof(NodeMGRrec, Aka) == 0);
static_assert(offsetof(NodeMGRrec, Sysop) == 8);
static_assert(offsetof(NodeMGRrec, Password) == 44);
static_assert(offsetof(NodeMGRrec, Groups) == 65);
static_assert(offsetof(NodeMGRrec, Reserved) == 97);
static_assert(offsetof(NodeMGRrec, Inactive) == 98);
static_assert(offsetof(NodeMGRrec, RepNewEchos) == 99);
static_assert(offsetof(NodeMGRrec, CopyOther) == 100);
static_assert(offsetof(NodeMGRrec, SendTicWFreq) == 101);
static_assert(offsetof(NodeMGRrec, FileStat) == 102);
static_assert(offsetof(NodeMGRrec, AreaMgrStat) == 103);
static_assert(offsetof(NodeMGRrec, TicFile) == 104);
static_assert(offsetof(NodeMGRrec, UseAka) == 105);
static_assert(offsetof(NodeMGRrec, Message) == 106);
static_assert(offsetof(NodeMGRrec, Notify) == 107);
static_assert(offsetof(NodeMGRrec, Archiver) == 108);
static_assert(offsetof(NodeMGRrec, Forward) == 109);
static_assert(offsetof(NodeMGRrec, AutoAdd) == 110);
static_assert(offsetof(NodeMGRrec, MgrPassword) == 111);
static_assert(offsetof(NodeMGRrec, Remote) == 132);
static_assert(offsetof(NodeMGRrec, PackMode) == 133);
static_assert(offsetof(NodeMGRrec, ViaNode) == 134);
static_assert(offsetof(NodeMGRrec, Billing) == 142);
static_assert(offsetof(NodeMGRrec, BillGroups) == 143);
static_assert(offsetof(NodeMGRrec, Credit) == 175);
static_assert(offsetof(NodeMGRrec, WarnLevel) == 181);
static_assert(offsetof(NodeMGRrec, StopLevel) == 187);
static_assert(offsetof(NodeMGRrec, SendBill) == 193);
static_assert(offsetof(NodeMGRrec, SendDay) == 194);
static_assert(offsetof(NodeMGRrec, AddPercentage) == 195);
static_assert(offsetof(NodeMGRrec, BillSent) == 201);
static_assert(offsetof(NodeMGRrec, SystemPath) == 203);
static_assert(offsetof(NodeMGRrec, MembershipFee) == 264);
static_assert(offsetof(NodeMGRrec, PKTpassword) == 270);
static_assert(offsetof(NodeMGRrec, Internet) == 279);
static_assert(offsetof(NodeMGRrec, EnableInternet) == 340);
static_assert(offsetof(NodeMGRrec, GateWay) == 341);
static_assert(offsetof(NodeMGRrec, EncodeFREQ) == 342);
static_assert(offsetof(NodeMGRrec, MailStatus) == 343);
static_assert(offsetof(NodeMGRrec, Extra) == 344);

static_assert(sizeof(NodeMGRidx) == 10);
static_assert(offsetof(NodeMGRidx, Aka) == 0);
static_assert(offsetof(NodeMGRidx, Offset) == 8);

// Index order: the address texts "zone:net/node.point" (the point always
// written) compared byte by byte, so 2:280/10.0 comes before 2:280/2.0.
bool NodeIndexLess(const NetAddress& a, const NetAddress& b);
