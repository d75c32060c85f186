/*
 * Each access to the settings map runs under a scoped lock, shared for lookups and exclusive for
 * writes, with the keys ordered by strcasecmp.
 */
#include "zProperties.h"

#include <strings.h>

bool zProperties::IgnoreCase::operator()(const std::string& a, const std::string& b) const
{
	return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string& zProperties::operator[](const std::string& key)
{
	zRWLock_scope_wrlock scope(rwlock);
	return properties[key];
}

std::string zProperties::get(const std::string& key) const
{
	zRWLock_scope_rdlock scope(rwlock);
	auto it = properties.find(key);
	// The copy is made before the lock is released, so a later set() cannot change it under the
	// caller.
	return it == properties.end() ? std::string() : it->second;
}

void zProperties::set(const std::string& key, const std::string& value)
{
	zRWLock_scope_wrlock scope(rwlock);
	properties[key] = value;
}

bool zProperties::find(const std::string& key) const
{
	zRWLock_scope_rdlock scope(rwlock);
	return properties.find(key) != properties.end();
}

size_t zProperties::size() const
{
	zRWLock_scope_rdlock scope(rwlock);
	return properties.size();
}
