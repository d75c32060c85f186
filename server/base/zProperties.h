#ifndef OSTREL_ZPROPERTIES_H
#define OSTREL_ZPROPERTIES_H

#include <map>
#include <string>

#include "zRWLock.h"

// A map of setting texts whose keys compare without regard to ASCII case;
// a key keeps the letter case of its first use.
//
// Threads: get(), set() and find() may be called from any thread, also while
// the main thread reloads the configuration. operator[] hands out a reference
// into the map: use it only on the main thread while no other thread runs
// (start-up), or where no other thread writes.
class zProperties
{
	public:
		struct IgnoreCase
		{
			bool operator()(const std::string& a, const std::string& b) const;
		};

		zProperties() = default;
		~zProperties() = default;
		zProperties(const zProperties&) = delete;
		zProperties& operator=(const zProperties&) = delete;

		// The value under key; an empty value is inserted when there is none.
		std::string& operator[](const std::string& key);
		// A copy of the value under key, empty when absent; inserts nothing.
		std::string get(const std::string& key) const;
		void set(const std::string& key, const std::string& value);
		bool find(const std::string& key) const;
		size_t size() const;

	private:
		std::map<std::string, std::string, IgnoreCase> properties;
		mutable zRWLock rwlock;
};

#endif
