#ifndef OSTREL_ZRECORD_H
#define OSTREL_ZRECORD_H

#include <cstddef>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "zNoncopyable.h"
#include "zVarType.h"

// Column and field names are upper-cased (bytes a-z only) by every operation
// that takes one; table names are kept as given.
namespace Ostrel
{
	std::string upperName(const std::string& name);
}

// The columns of one table with their MySQL type codes. Filled once at
// start-up, then read-only and shared by every thread.
class FieldSet : public zNoncopyable
{
	public:
		typedef std::map<std::string, int> fieldNameType_mapper;

		explicit FieldSet(const std::string& tableName) : tableName(tableName) {}

		// False (and the first type stays) when the name is present.
		bool addField(const std::string& name, int type);
		bool find(const std::string& name) const;
		// -1 when absent.
		int fieldType(const std::string& name) const;
		const std::string& getTableName() const { return tableName; }
		unsigned int size() const { return static_cast<unsigned int>(mapper.size()); }

	private:
		fieldNameType_mapper mapper;
		const std::string tableName;
};

// One row of named text values: also a column list, a condition list, a
// grouping or a sort order of a statement. Iterates in ascending byte order
// of the upper-cased names. A short-lived value of one thread.
class Record
{
	public:
		typedef std::map<std::string, VarType> FIELD;
		typedef FIELD::iterator iterator;
		typedef FIELD::const_iterator const_iterator;

		// fields: not owned, may be null; no operation of Record consults it.
		explicit Record(FieldSet* fields = nullptr) : fields(fields) {}

		// Adds the field with an empty value; a present field keeps its value.
		void put(const std::string& name);

		// Stores the value as text, adding or replacing the field: numbers in
		// decimal, a text up to its NUL (a null pointer: empty), a character
		// array up to its first NUL and never beyond its size.
		template <typename T>
		void put(const std::string& name, const T& value)
		{
			if constexpr (std::is_array_v<T>)
			{
				static_assert(sizeof(value[0]) == 1, "character arrays only");
				store(name, boundedText(reinterpret_cast<const char*>(value), std::extent_v<T>));
			}
			else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
				store(name, value ? std::string(value) : std::string());
			else if constexpr (std::is_same_v<T, std::string>)
				store(name, value);
			else if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>)
				put(name, static_cast<int>(value));
			else
			{
				std::ostringstream os;
				os << value;
				store(name, os.str());
			}
		}

		// The value, or one shared empty value when absent.
		const VarType& get(const std::string& name) const;
		const VarType& operator[](const std::string& name) const { return get(name); }
		bool find(const std::string& name) const;

		iterator begin() { return field.begin(); }
		iterator end() { return field.end(); }
		const_iterator begin() const { return field.begin(); }
		const_iterator end() const { return field.end(); }

		void clear() { field.clear(); }
		unsigned int size() const { return static_cast<unsigned int>(field.size()); }
		FieldSet* getFieldSet() const { return fields; }

	private:
		static std::string boundedText(const char* value, std::size_t n);
		void store(const std::string& name, const std::string& text);

		FieldSet* fields;  // not owned
		FIELD field;
};

// The rows of one result; owns its records. A value of one thread.
class RecordSet : public zNoncopyable
{
	public:
		typedef std::vector<Record*> RV;

		// n empty records bound to fields (not owned).
		RecordSet(unsigned int n, FieldSet* fields);
		~RecordSet();

		unsigned int size() const { return static_cast<unsigned int>(rv.size()); }
		// Null when i is not below size().
		Record* get(unsigned int i) const;
		Record* operator[](unsigned int i) const { return get(i); }

	private:
		RV rv;  // owned
};

#endif
