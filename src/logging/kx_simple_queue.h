// KX_simple_queue: the first-in first-out list of lines that a background writer drains.
// Every element holds a private clone of its text, because KX_string reference counts are not
// thread-safe.
#pragma once

#include <deque>
#include <memory>

#include "base/kx_string.h"

struct KX_simple_queue_elem {
    KX_string text;
    int level = 0;
};

struct KX_simple_queue {
    std::deque<std::unique_ptr<KX_simple_queue_elem>> elements;
};

// 0; 22 for a null address; 12 without memory.
int KX_simple_queue_create(std::unique_ptr<KX_simple_queue>* queue);
// Frees the queue and what is still in it.
void KX_simple_queue_destroy(std::unique_ptr<KX_simple_queue>* queue);
// A new element with a clone of the text; null without memory.
std::unique_ptr<KX_simple_queue_elem> KX_simple_queue_elem_new(const KX_string& text, int level);
void KX_simple_queue_elem_free(std::unique_ptr<KX_simple_queue_elem> element);
// Appends a new element and returns it (still owned by the queue); null without memory.
KX_simple_queue_elem* KX_simple_queue_add(KX_simple_queue* queue, const KX_string& text,
                                          int level);
// Unlinks and returns the first element; null when the queue is empty.
std::unique_ptr<KX_simple_queue_elem> KX_simple_queue_get(KX_simple_queue* queue);
