#pragma once
/**
 * @file Export.h
 * The one export macro of the link libraries. Every library is built with
 * -fvisibility=hidden, so only functions marked AQ_LINK_EXPORT are visible,
 * and they are extern "C" so the names are exactly the documented ones.
 */

#define AQ_LINK_EXPORT extern "C" __attribute__((visibility("default")))
