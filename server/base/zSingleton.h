#ifndef OSTREL_ZSINGLETON_H
#define OSTREL_ZSINGLETON_H

// Process-wide objects: class T : public SingletonBase<T>.
// newInstance/delInstance run on the main thread at start-up and shutdown,
// before the threads that use the instance start and after they stop;
// the templates do no locking.
template <typename T>
class SingletonBase
{
	public:
		SingletonBase(const SingletonBase&) = delete;
		SingletonBase& operator=(const SingletonBase&) = delete;

		// Replaces any existing instance by a new default-constructed one.
		static void newInstance()
		{
			delInstance();
			instance = new T();
		}

		// Calling it before newInstance() is a programming error.
		static T& getInstance() { return *instance; }

		static void delInstance()
		{
			T* old = instance;
			instance = nullptr;
			delete old;
		}

	protected:
		SingletonBase() = default;
		virtual ~SingletonBase() = default;

		static inline T* instance = nullptr;  // owned
};

// One object of T constructed during static initialisation.
template <typename T>
class singleton_default
{
	public:
		static T& instance() { return obj; }

	private:
		static inline T obj;
};

#endif
