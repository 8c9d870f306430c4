// The functions the emulator calls back, each handing over to the machine (hooks.cpp).
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

namespace cfsim::hooks {

void Block(uc_engine*, std::uint64_t address, std::uint32_t size, void* machine);
void Count(uc_engine*, std::uint64_t address, std::uint32_t size, void* machine);
void Stop(uc_engine*, std::uint64_t address, std::uint32_t size, void* machine);
void Exception(uc_engine*, std::uint32_t number, void* machine);
std::uint64_t TableRead(uc_engine*, std::uint64_t offset, unsigned size, void* machine);
void TableWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* machine);
bool BadMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* machine);
// user is the Machine::DevicePage mapped.
std::uint64_t DeviceRead(uc_engine*, std::uint64_t offset, unsigned size, void* page);
void DeviceWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* page);
// The guarded pages of RAM (user: the Machine::DevicePage of the page) and the words that write
// the stack pointer (memory_guard.cpp).
std::uint64_t RamRead(uc_engine*, std::uint64_t offset, unsigned size, void* page);
void RamWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* page);
void Stack(uc_engine*, std::uint64_t address, std::uint32_t size, void* machine);
// Every instruction, while a debugger asks for them (debug_access.cpp).
void Instruction(uc_engine*, std::uint64_t address, std::uint32_t size, void* machine);
void Breakpoint(uc_engine*, std::uint64_t address, std::uint32_t size, void* machine);

}  // namespace cfsim::hooks
