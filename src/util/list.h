// The generic container: a doubly linked ring of object references with a sentinel,
// a bidirectional iterator, and a per-list chain of spare nodes.
//
// Removed nodes are kept on the spare chain and reused by later insertions, and the
// ordinary clear() keeps them as well, so a list that is emptied and refilled again and
// again (the parser's working stacks) stops allocating once it has reached its largest
// size. Only clearAndRelease() and the destructor give node storage back.
#pragma once

#include "util/error.h"

#include <cstdint>

namespace numora {

// Holds pointers to T in sequence without owning them: nodes are created and freed here, the
// objects they point to are not. A push gets its node from take() and splices it in with
// linkBetween(); a pop goes through remove(), which unlinks the node and hands it to recycle().
// The sentinel closes the ring at both ends, so an empty list is the sentinel linked to itself.
// Iterators and visits follow the same links and stop there.
template <class T> class list;

// A node is either in the ring, with both links set, or on the spare chain, which uses prev alone.
template <class T> struct ListNode {
    ListNode* prev = nullptr;
    ListNode* next = nullptr;
    T* value = nullptr;
};

// Usable only while its node is in the ring: a recycled node has lost its value, and its prev
// belongs to the spare chain.
template <class T> class iterator {
public:
    using Node = ListNode<T>;

    iterator() = default;
    explicit iterator(Node* node) : node_(node) {}

    // The value of the node it stands on; none at the end.
    T* value() const { return node_ ? node_->value : nullptr; }
    bool equals(const iterator& other) const { return node_ == other.node_; }
    bool operator==(const iterator& other) const { return equals(other); }

    iterator postIncrement()
    {
        iterator before(node_);
        step(1);
        return before;
    }
    iterator postDecrement()
    {
        iterator before(node_);
        step(-1);
        return before;
    }
    // A count of zero or less moves nothing. The ring has no stop: a step from the end lands on
    // the first value again.
    iterator& advance(int n)
    {
        for (; n > 0; --n)
            step(1);
        return *this;
    }
    iterator& retreat(int n)
    {
        for (; n > 0; --n)
            step(-1);
        return *this;
    }

private:
    void step(int direction)
    {
        if (node_)
            node_ = direction > 0 ? node_->next : node_->prev;
    }

    Node* node_ = nullptr;
};

template <class T> class list {
public:
    using Node = ListNode<T>;

    list() { linkEmpty(); }
    // Delegating to list() gives the copy its own sentinel and an endIterator_ on it; a memberwise
    // copy would stay tied to the ring of `other`. The values are shared.
    list(const list& other) : list() { append(other); }
    list& operator=(const list&) = delete;
    ~list()
    {
        clearAndRelease();
    }

    int length() const { return count_; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // On an empty list this reads the sentinel's value, which is never set, and so gives nullptr.
    T* front() const { return sentinel_.next->value; }
    T* back() const { return sentinel_.prev->value; }

    // clear() first moves the ring's nodes to the spare chain, so one loop frees them all. The
    // list can be filled again afterwards.
    void clearAndRelease()
    {
        clear();
        while (spare_) {
            Node* node = spare_;
            spare_ = node->prev;
            delete node;
        }
    }

    // Recycling from the back leaves the front node on top of the spare chain: after clearing
    // nodes A, B, C, three calls of pushBack reuse A, B, C in that order.
    void clear()
    {
        Node* node = sentinel_.prev;
        while (node != &sentinel_) {
            // Read before recycle(), which redirects prev into the spare chain.
            Node* before = node->prev;
            recycle(node);
            node = before;
        }
        linkEmpty();
        count_ = 0;
    }

    void pushFront(T* v) { linkBetween(take(v), &sentinel_, sentinel_.next); }
    void pushBack(T* v) { linkBetween(take(v), sentinel_.prev, &sentinel_); }
    T* popFront() { return remove(sentinel_.next); }
    T* popBack() { return remove(sentinel_.prev); }

    // The result tells an empty list from a stored null pointer; popFront() returns nullptr for
    // both.
    bool tryPopFront(T*& v)
    {
        v = nullptr;
        if (empty())
            return false;
        v = popFront();
        return true;
    }
    bool tryPopBack(T*& v)
    {
        v = nullptr;
        if (empty())
            return false;
        v = popBack();
        return true;
    }

    iterator<T> begin() { return iterator<T>(sentinel_.next); }
    iterator<T> rbegin() { return iterator<T>(sentinel_.prev); }
    const iterator<T>& end() const { return endIterator_; }
    const iterator<T>& rend() const { return endIterator_; }

    list concat(T* v) const
    {
        list result(*this);
        result.pushBack(v);
        return result;
    }
    list concat(const list& other) const
    {
        list result(*this);
        result.append(other);
        return result;
    }
    list& append(T* v)
    {
        pushBack(v);
        return *this;
    }
    list& append(const list& other)
    {
        for (Node* n = other.sentinel_.next; n != &other.sentinel_; n = n->next)
            pushBack(n->value);
        return *this;
    }

    // Visits. The visitor returns 0 to go on; any other value ends the visit and is its
    // result. Value visits walk the nodes; iterator visits step the visitor's iterator.
    template <class F> int forEach(F&& visitor)
    {
        // The next link is read after the visitor returns, so a visitor must not remove the node
        // it is shown: recycle() sets that link to null.
        for (Node* n = sentinel_.next; n != &sentinel_; n = n->next)
            if (int r = visitor(n->value))
                return r;
        return 0;
    }
    template <class F> int forEachReverse(F&& visitor)
    {
        for (Node* n = sentinel_.prev; n != &sentinel_; n = n->prev)
            if (int r = visitor(n->value))
                return r;
        return 0;
    }
    template <class F> int forEachIndexed(F&& visitor)
    {
        int index = 0;
        for (Node* n = sentinel_.next; n != &sentinel_; n = n->next, ++index)
            if (int r = visitor(index, n->value))
                return r;
        return 0;
    }
    template <class F> int forEachIndexedReverse(F&& visitor)
    {
        // Indices count from the front in this direction too: three values are visited as 2, 1, 0.
        int index = count_ - 1;
        for (Node* n = sentinel_.prev; n != &sentinel_; n = n->prev, --index)
            if (int r = visitor(index, n->value))
                return r;
        return 0;
    }
    template <class F> int forEachIterator(F&& visitor)
    {
        for (iterator<T> it = begin(); !it.equals(end()); it.advance(1))
            if (int r = visitor(it))
                return r;
        return 0;
    }
    template <class F> int forEachIteratorReverse(F&& visitor)
    {
        for (iterator<T> it = rbegin(); !it.equals(rend()); it.retreat(1))
            if (int r = visitor(it))
                return r;
        return 0;
    }
    template <class F> int forEachIteratorIndexed(F&& visitor)
    {
        int index = 0;
        for (iterator<T> it = begin(); !it.equals(end()); it.advance(1), ++index)
            if (int r = visitor(index, it))
                return r;
        return 0;
    }
    template <class F> int forEachIteratorIndexedReverse(F&& visitor)
    {
        int index = count_ - 1;
        for (iterator<T> it = rbegin(); !it.equals(rend()); it.retreat(1), --index)
            if (int r = visitor(index, it))
                return r;
        return 0;
    }

    // For tests of the recycling: how many nodes wait on the spare chain.
    int spareCount() const
    {
        int n = 0;
        for (Node* s = spare_; s; s = s->prev)
            ++n;
        return n;
    }

private:
    void linkEmpty()
    {
        sentinel_.next = &sentinel_;
        sentinel_.prev = &sentinel_;
    }

    // Runs before any ring link changes, so a failed allocation leaves the ring and count_ as they
    // were.
    Node* take(T* v)
    {
        Node* node = spare_;
        if (node)
            spare_ = node->prev;
        else
            node = new Node;
        node->value = v;
        return node;
    }

    // In an empty ring `before` and `after` are both the sentinel, and the same four writes link
    // it to the node both ways.
    void linkBetween(Node* node, Node* before, Node* after)
    {
        node->prev = before;
        node->next = after;
        before->next = node;
        after->prev = node;
        ++count_;
    }

    void recycle(Node* node)
    {
        node->value = nullptr;
        node->next = nullptr;
        node->prev = spare_;
        spare_ = node;
    }

    // A pop on an empty list passes the sentinel itself and yields nullptr; any other node given
    // while count_ is 0 raises AssertionError.
    T* remove(Node* node)
    {
        if (count_ == 0) {
            require(node == &sentinel_, "list", "removal from an empty list");
            return nullptr;
        }
        node->prev->next = node->next;
        node->next->prev = node->prev;
        T* value = node->value;
        recycle(node);
        --count_;
        return value;
    }

    Node sentinel_;
    Node* spare_ = nullptr;
    int count_ = 0;
    iterator<T> endIterator_{&sentinel_};
};

} // namespace numora
