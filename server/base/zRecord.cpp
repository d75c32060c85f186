/*
 * Keeps rows as named text values: every field name passes through upperName() before it reaches a
 * map, so lookups ignore ASCII case. Values stay text and are parsed as numbers only on request. A
 * RecordSet creates its records up front and deletes them itself.
 */
#include "zRecord.h"

#include <cstdlib>
#include <cstring>

std::string Ostrel::upperName(const std::string& name)
{
	std::string up(name);
	for (char& c : up)
		if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
	return up;
}

long long VarType::toInteger() const
{
	// atoi's reading: leading blanks, one sign, digits up to the first other byte.
	return std::strtoll(val_str.c_str(), nullptr, 10);
}

double VarType::toDouble() const
{
	return std::strtod(val_str.c_str(), nullptr);
}

std::ostringstream& operator<<(std::ostringstream& os, const VarType& v)
{
	// Through the base type, this overload cannot be chosen again for the text.
	static_cast<std::ostream&>(os) << v.str();
	return os;
}

bool FieldSet::addField(const std::string& name, int type)
{
	return mapper.emplace(Ostrel::upperName(name), type).second;
}

bool FieldSet::find(const std::string& name) const
{
	return mapper.count(Ostrel::upperName(name)) != 0;
}

int FieldSet::fieldType(const std::string& name) const
{
	auto it = mapper.find(Ostrel::upperName(name));
	return it == mapper.end() ? -1 : it->second;
}

void Record::put(const std::string& name)
{
	field.emplace(Ostrel::upperName(name), VarType());
}

std::string Record::boundedText(const char* value, std::size_t n)
{
	// With n = 4, the bytes a, b, NUL, c give "ab"; without a NUL all n bytes are taken and none
	// beyond.
	const void* nul = std::memchr(value, 0, n);
	return std::string(value, nul ? static_cast<const char*>(nul) - value : n);
}

void Record::store(const std::string& name, const std::string& text)
{
	field[Ostrel::upperName(name)] = text;
}

const VarType& Record::get(const std::string& name) const
{
	// Static, so the reference handed out for an absent name outlives the call.
	static const VarType ret;
	auto it = field.find(Ostrel::upperName(name));
	return it == field.end() ? ret : it->second;
}

bool Record::find(const std::string& name) const
{
	return field.count(Ostrel::upperName(name)) != 0;
}

RecordSet::RecordSet(unsigned int n, FieldSet* fields)
{
	rv.reserve(n);
	for (unsigned int i = 0; i < n; ++i)
		rv.push_back(new Record(fields));
}

RecordSet::~RecordSet()
{
	for (Record* r : rv)
		delete r;
}

Record* RecordSet::get(unsigned int i) const
{
	return i < rv.size() ? rv[i] : nullptr;
}
