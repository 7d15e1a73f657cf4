/* The records reply_counter.so writes and startup_bench reads. */
#pragma once

#include <stdint.h>

enum {
    REPLY_RECORD_ANSWERED = 0,   /* a wait whose answer had already come in */
    REPLY_RECORD_ROUND_TRIP = 1, /* a wait that had to wait for the server */
    REPLY_RECORD_MAP = 2,        /* the first XMapWindow or XMapRaised */
};

struct reply_record {
    int64_t time_ns; /* CLOCK_MONOTONIC, when the wait or the map began */
    int32_t kind;
    int32_t unused;
};
