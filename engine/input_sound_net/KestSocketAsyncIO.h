// The TCP client with overlapped transfers: a send or receive starts at
// once and finishes through a completion routine that runs on the caller's
// thread inside its alertable waits; one transfer is outstanding at a time.
#pragma once

#include "KestSocket.h"

struct KestBufferDesc {
    u32 length;
    void* pointer;
};

struct KestSocketAsyncIOBlock {
    KestSocketHead head;
    u8 pending;
    i32 result;  // 0 done, -1 failed, -2 the peer closed, -3 outstanding
    u64 overlapped[4];
    KestBufferDesc sendBuffer;
    KestBufferDesc recvBuffer;
};

class KestSocketAsyncIO {
public:
    static bool Initialize(KestSocketAsyncIOBlock* block);
    static void Finalize();

    static bool Create();
    static bool GetHostInfo(const char* host, KestHostRecord* out);
    static void GetHostName(char* out);
    static bool Connect(const char* host, u32 port);
    // 0 when started, -1 when refused, -3 while another transfer is outstanding.
    static i32 Send(const void* bytes, u32 count);
    static i32 Recv(void* buffer, u32 count);
    static bool IsDone();
    static i32 GetResult();
    static void Disconnect();
    static bool GetErrorText(char* out);
    static void SetError(u32 code);
};
