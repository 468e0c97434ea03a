// The queue of lines waiting for a background writer.
#include "logging/kx_simple_queue.h"

#include <new>

int KX_simple_queue_create(std::unique_ptr<KX_simple_queue>* queue) {
    if (queue == nullptr) return 22;
    try {
        *queue = std::make_unique<KX_simple_queue>();
        return 0;
    } catch (const std::bad_alloc&) {
        return 12;
    }
}

void KX_simple_queue_destroy(std::unique_ptr<KX_simple_queue>* queue) {
    if (queue != nullptr) queue->reset();
}

std::unique_ptr<KX_simple_queue_elem> KX_simple_queue_elem_new(const KX_string& text, int level) {
    try {
        auto element = std::make_unique<KX_simple_queue_elem>();
        if (!text.empty()) {
            element->text = KX_string_make_clone(text);
            if (element->text.is_null() || element->text.size() != text.size()) return nullptr;
        }
        element->level = level;
        return element;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void KX_simple_queue_elem_free(std::unique_ptr<KX_simple_queue_elem> element) { element.reset(); }

KX_simple_queue_elem* KX_simple_queue_add(KX_simple_queue* queue, const KX_string& text,
                                          int level) {
    if (queue == nullptr) return nullptr;
    auto element = KX_simple_queue_elem_new(text, level);
    if (element == nullptr) return nullptr;
    try {
        queue->elements.push_back(std::move(element));
        return queue->elements.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<KX_simple_queue_elem> KX_simple_queue_get(KX_simple_queue* queue) {
    if (queue == nullptr || queue->elements.empty()) return nullptr;
    auto element = std::move(queue->elements.front());
    queue->elements.pop_front();
    return element;
}
