// The queue of lines waiting for a background writer.
#include "logging/kx_simple_queue.h"

#include <cerrno>
#include <new>

#include "base/kx_no_memory.h"

int KX_simple_queue_create(std::unique_ptr<KX_simple_queue>* queue) {
    if (queue == nullptr) return EINVAL;
    // Any queue already in *queue is freed together with its elements.
    return KX_guard_no_memory(ENOMEM, [&] {
        *queue = std::make_unique<KX_simple_queue>();
        return 0;
    });
}

void KX_simple_queue_destroy(std::unique_ptr<KX_simple_queue>* queue) {
    if (queue != nullptr) queue->reset();
}

std::unique_ptr<KX_simple_queue_elem> KX_simple_queue_elem_new(const KX_string& text, int level) {
    return KX_guard_no_memory(nullptr, [&]() -> std::unique_ptr<KX_simple_queue_elem> {
        auto element = std::make_unique<KX_simple_queue_elem>();
        // Empty text is not cloned; the element keeps a default KX_string.
        if (!text.empty()) {
            element->text = KX_string_make_clone(text);
            // A null clone, or one shorter or longer than the source, counts as a failed copy: the
            // element is dropped and null returned, as for no memory.
            if (element->text.is_null() || element->text.size() != text.size()) return nullptr;
        }
        element->level = level;
        return element;
    });
}

void KX_simple_queue_elem_free(std::unique_ptr<KX_simple_queue_elem> element) { element.reset(); }

KX_simple_queue_elem* KX_simple_queue_add(KX_simple_queue* queue, const KX_string& text,
                                          int level) {
    if (queue == nullptr) return nullptr;
    auto element = KX_simple_queue_elem_new(text, level);
    // A failed element gives null before the deque is touched.
    if (element == nullptr) return nullptr;
    return KX_guard_no_memory(nullptr, [&] {
        queue->elements.push_back(std::move(element));
        // The pointer stays valid only while the element is still in the queue, until
        // KX_simple_queue_get hands it out.
        return queue->elements.back().get();
    });
}

std::unique_ptr<KX_simple_queue_elem> KX_simple_queue_get(KX_simple_queue* queue) {
    if (queue == nullptr || queue->elements.empty()) return nullptr;
    // The front is moved out before pop_front, so only an empty unique_ptr is popped and the
    // element survives.
    auto element = std::move(queue->elements.front());
    queue->elements.pop_front();
    return element;
}
