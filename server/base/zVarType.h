#ifndef OSTREL_ZVARTYPE_H
#define OSTREL_ZVARTYPE_H

#include <sstream>
#include <string>

// One value of a record, held as text (any bytes). A plain value: copied by
// value, owned by one thread.
class VarType
{
	public:
		VarType() = default;
		explicit VarType(const std::string& s) : val_str(s) {}
		VarType(const VarType&) = default;
		VarType& operator=(const VarType&) = default;
		VarType& operator=(const std::string& s)
		{
			val_str = s;
			return *this;
		}

		// The text read as atoi reads it, narrowed to the target type.
		operator unsigned short() const { return static_cast<unsigned short>(toInteger()); }
		operator unsigned int() const { return static_cast<unsigned int>(toInteger()); }
		operator int() const { return static_cast<int>(static_cast<unsigned int>(toInteger())); }
		operator short() const { return static_cast<short>(toInteger()); }
		operator long() const { return static_cast<long>(toInteger()); }
		operator unsigned long() const { return static_cast<unsigned long>(toInteger()); }
		operator long long() const { return toInteger(); }
		operator unsigned long long() const { return static_cast<unsigned long long>(toInteger()); }
		operator float() const { return static_cast<float>(toDouble()); }
		operator double() const { return toDouble(); }

		operator const char*() const { return val_str.c_str(); }
		operator const std::string&() const { return val_str; }
		const std::string& str() const { return val_str; }
		unsigned int length() const { return static_cast<unsigned int>(val_str.size()); }

	private:
		long long toInteger() const;
		double toDouble() const;

		std::string val_str;
};

std::ostringstream& operator<<(std::ostringstream& os, const VarType& v);

#endif
